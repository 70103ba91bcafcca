#!/usr/bin/env bash
# Runs a Windows program under Wine, in a fresh Wine prefix of its own:
#   scripts/wine-run.sh LOG PROGRAM.exe [ARGUMENTS...]
# The program's output goes to LOG, not to this script's stdout: Wine's
# helper processes inherit stdout and stderr and would keep a pipe (CTest's)
# open after the program ends. Prints GoogleTest's summary lines from LOG,
# and all of LOG when the program fails; exits with the program's code.
set -euo pipefail
log=$1
shift

wine=$(command -v wine64 || true)
# Debian's wine64 package keeps the loader out of PATH.
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine)

prefix_root=$(mktemp -d)
export WINEPREFIX=$prefix_root/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: they are not needed, and installing them would prompt.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs need no display; without one, set-up shows no windows.
unset DISPLAY WAYLAND_DISPLAY

finish() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$prefix_root"
}
trap finish EXIT

# The first start creates the prefix; doing it apart keeps its messages out
# of the program's log.
"$wine" wineboot --init >"$log.setup" 2>&1 </dev/null || true
wineserver -w 2>/dev/null || true

status=0
"$wine" "$@" >"$log" 2>&1 </dev/null || status=$?

# Windows programs end their lines with CR LF.
tr -d '\r' <"$log" | grep -aE '^\[(==========|  PASSED  |  SKIPPED |  FAILED  )\] [0-9]' || true
if [ "$status" -ne 0 ]; then
  echo "$* exited with $status under Wine; its output:"
  tr -d '\r' <"$log"
fi
exit "$status"
