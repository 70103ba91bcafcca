#!/usr/bin/env bash
# Runs a Windows program under Wine, in a fresh Wine prefix of its own:
#   scripts/wine-run.sh LOG PROGRAM.exe [ARGUMENTS...]
# The program's output goes to LOG, not to this script's stdout (see
# wine-prefix.sh). Prints GoogleTest's summary lines from LOG, and all of LOG
# when the program fails; exits with the program's code.
set -euo pipefail
log=$1
shift

# shellcheck source=scripts/wine-prefix.sh
source "$(dirname "$0")/wine-prefix.sh"
wine_boot "$log.setup"
wine_run_logged "$log" "$@"
