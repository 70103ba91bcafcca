#!/usr/bin/env bash
# Runs Windows programs with windows of their own under Wine, one after
# another in one fresh Wine prefix (whose start is the slow part):
#   scripts/wine-e2e.sh LOG PROGRAM.exe [ARGUMENTS...]
#     [--monitors LAYOUT LOG PROGRAM.exe [ARGUMENTS...]]...
# The first program runs on an X server without a screen (Xvfb), of size
# KESTRINO_WINE_SCREEN (1024x768x24 unless set); each one after --monitors
# on the monitors of LAYOUT, such as 1920x1080,1280x1024:1 (see
# wine_monitors in wine-prefix.sh). Each program's output goes to its LOG.
# Prints GoogleTest's summary lines from each LOG, and all of a LOG whose
# program fails; exits with the first failing program's code, or 0.
set -euo pipefail

# shellcheck source=scripts/wine-prefix.sh
source "$(dirname "$0")/wine-prefix.sh"
wine_display "${KESTRINO_WINE_SCREEN:-1024x768x24}" "$1.xvfb"
wine_boot "$1.setup"
status=0
while [ $# -gt 0 ]; do
  run=()
  while [ $# -gt 0 ] && [ "$1" != --monitors ]; do
    run+=("$1")
    shift
  done
  code=0
  wine_run "${run[@]}" || code=$?
  [ "$status" -ne 0 ] || status=$code
  if [ $# -gt 0 ]; then
    wine_monitors "$2" "$3.xephyr"
    shift 2
  fi
done
exit "$status"
