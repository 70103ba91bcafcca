# shellcheck shell=bash
# Sourced by the scripts that run Windows programs under Wine. Finds the
# loader ($wine) and sets up a fresh Wine prefix of the sourcing script's
# own, which is shut down and removed when that script exits. There is no
# display unless wine_display starts one. Call wine_boot LOG before the first
# program.
#
# Send every program's output to a file, not to the script's stdout: Wine's
# helper processes inherit stdout and stderr and would keep a pipe (CTest's)
# open after the program ends.

wine=$(command -v wine64 || true)
# Debian's wine64 package keeps the loader out of PATH.
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine)

wine_prefix_root=$(mktemp -d)
export WINEPREFIX=$wine_prefix_root/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: they are not needed, and installing them would prompt.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs need no display; without one, set-up shows no windows.
unset DISPLAY WAYLAND_DISPLAY

wine_xvfb_pid=
wine_finish() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  [ -z "$wine_xvfb_pid" ] || kill "$wine_xvfb_pid" 2>/dev/null || true
  [ -z "$wine_xvfb_pid" ] || wait "$wine_xvfb_pid" 2>/dev/null || true
  rm -rf "$wine_prefix_root"
}
trap wine_finish EXIT
# A run stopped from outside (CTest's timeout) still cleans up.
trap 'exit 143' TERM INT

# The first start creates the prefix; doing it apart keeps its messages
# (in LOG) out of the programs' output.
wine_boot() {
  "$wine" wineboot --init >"$1" 2>&1 </dev/null || true
  wineserver -w 2>/dev/null || true
}

# For programs with windows: an X server without a screen (Xvfb), of size
# SCREEN (such as 1024x768x24), for the rest of the script; its messages go
# to LOG. The server picks a free display number (-displayfd), so runs never
# collide.
wine_display() {
  mkfifo "$wine_prefix_root/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$wine_prefix_root/display" \
    >"$2" 2>&1 </dev/null &
  wine_xvfb_pid=$!
  local number=
  read -r -t 15 number <"$wine_prefix_root/display" || true
  if [ -z "$number" ]; then
    echo "Xvfb gave no display (is the xvfb package installed?)"
    cat "$2"
    exit 1
  fi
  export DISPLAY=:$number
}

# Runs PROGRAM [ARGUMENTS...] with its output in LOG, in the background so
# that a signal reaches the traps while it runs. Prints GoogleTest's summary
# lines from LOG, and all of LOG when the program fails; exits with the
# program's code.
wine_run_logged() {
  local log=$1 status=0
  shift
  "$wine" "$@" >"$log" 2>&1 </dev/null &
  wait $! || status=$?
  # Windows programs end their lines with CR LF.
  tr -d '\r' <"$log" | grep -aE '^\[(==========|  PASSED  |  SKIPPED |  FAILED  )\] [0-9]' || true
  if [ "$status" -ne 0 ]; then
    echo "$* exited with $status under Wine; its output:"
    tr -d '\r' <"$log"
  fi
  exit "$status"
}
