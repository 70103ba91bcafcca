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

wine_xvfb_pid='' wine_xvfb_display='' wine_xephyr_pid=''
# Ends the X server PID, if any.
wine_stop_server() {
  [ -z "$1" ] || kill "$1" 2>/dev/null || true
  [ -z "$1" ] || wait "$1" 2>/dev/null || true
}
wine_finish() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wine_stop_server "$wine_xephyr_pid"
  wine_stop_server "$wine_xvfb_pid"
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

# Starts the X server COMMAND... of Debian's PACKAGE, with its messages in
# LOG: wine_x_server LOG PACKAGE COMMAND... The server picks a free display
# number (-displayfd), so runs never collide; it is in wine_server_display,
# and the server's process in wine_server_pid.
wine_x_server() {
  local log=$1 package=$2 fifo=$wine_prefix_root/display number=
  shift 2
  mkfifo "$fifo"
  "$@" -displayfd 3 -nolisten tcp 3>"$fifo" >"$log" 2>&1 </dev/null &
  wine_server_pid=$!
  read -r -t 15 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "The X server gave no display (is the $package package installed?)"
    cat "$log"
    exit 1
  fi
  wine_server_display=:$number
}

# For programs with windows: an X server without a screen (Xvfb), of size
# SCREEN (such as 1024x768x24), for the rest of the script; its messages go
# to LOG.
wine_display() {
  wine_x_server "$2" xvfb Xvfb -screen 0 "$1"
  wine_xvfb_pid=$wine_server_pid wine_xvfb_display=$wine_server_display
  export DISPLAY=$wine_xvfb_display
}

# For programs that need several monitors, after wine_display: once every
# program run so far has ended, an X server of one Xinerama head of each
# size in LAYOUT (SIZE,SIZE,...[:PRIMARY], such as 1920x1080,1280x1024:1),
# side by side from left to right: Xephyr, nested in the Xvfb, until the
# next wine_monitors; its messages go to LOG. Wine takes the monitors from
# Xinerama alone (UseXRandR N: RandR shows the heads as one screen), and
# head PRIMARY (0 unless given) for the primary monitor, which it puts at
# (0, 0).
wine_monitors() {
  local sizes=${1%%:*} primary=0 size heads=()
  [[ $1 != *:* ]] || primary=${1##*:}
  for size in ${sizes//,/ }; do heads+=(-screen "$size"); done
  # Wine's desktop keeps the display and the monitors it started with.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wine_stop_server "$wine_xephyr_pid"
  wine_x_server "$2" xserver-xephyr env DISPLAY="$wine_xvfb_display" \
    Xephyr +xinerama -noreset "${heads[@]}"
  wine_xephyr_pid=$wine_server_pid
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"UseXRandR"="N"\n"PrimaryMonitor"="%s"\n' \
    "$primary" >"$wine_prefix_root/monitors.reg"
  # Without a display, so that no desktop starts on the old one.
  env -u DISPLAY "$wine" reg import "Z:$wine_prefix_root/monitors.reg" >>"$2" 2>&1 </dev/null || true
  wineserver -w 2>/dev/null || true
  export DISPLAY=$wine_server_display
}

# Runs PROGRAM [ARGUMENTS...] with its output in LOG, in the background so
# that a signal reaches the traps while it runs. Prints GoogleTest's summary
# lines from LOG, and all of LOG when the program fails; returns the
# program's code.
wine_run() {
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
  return "$status"
}

# wine_run, then exits with the program's code.
wine_run_logged() {
  local status=0
  wine_run "$@" || status=$?
  exit "$status"
}
