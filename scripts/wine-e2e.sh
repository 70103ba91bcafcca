#!/usr/bin/env bash
# Runs a Windows program with windows of its own under Wine, on an X server
# without a screen (Xvfb), in a fresh Wine prefix:
#   scripts/wine-e2e.sh LOG PROGRAM.exe [ARGUMENTS...]
# The screen is KESTRINO_WINE_SCREEN (1024x768x24 unless set). The program's
# output goes to LOG (see wine-prefix.sh). Prints GoogleTest's summary lines
# from LOG, and all of LOG when the program fails; exits with the program's
# code.
set -euo pipefail
log=$1
shift

# shellcheck source=scripts/wine-prefix.sh
source "$(dirname "$0")/wine-prefix.sh"
wine_display "${KESTRINO_WINE_SCREEN:-1024x768x24}" "$log.xvfb"
wine_boot "$log.setup"
wine_run_logged "$log" "$@"
