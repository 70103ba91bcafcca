#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS
# (default 60), starting from the committed corpus in fuzz/corpus/<target>.
# New inputs go to build/fuzz/corpus/, never into the committed corpus; a
# crashing input is kept in build/fuzz/crashes/ (or $KESTRINO_FUZZ_CRASHES),
# and the script then exits non-zero. Reproduce one with
#   build/fuzz/fuzz_<target> build/fuzz/crashes/<target>-crash-...
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
build=build/fuzz
crashes=${KESTRINO_FUZZ_CRASHES:-$build/crashes}
targets=(settings_value settings_file settings_write command_line fillers render)

CXX=${CXX_FUZZ:-clang++} cmake -S fuzz -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)"
mkdir -p "$crashes"
# The settings targets write real files; keep them off the disk when there is
# a memory file system, and remove them afterwards.
scratch=$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo /tmp )/kestrino-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  log="$build/$target.log"
  mkdir -p "$work"
  echo "--- fuzz_$target: ${seconds} s"
  # The working corpus comes first: libFuzzer adds what it finds there.
  if TMPDIR="$scratch" "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$crashes/$target-" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    # The last status line has the coverage; the final stats the executions.
    grep -a -E '^#[0-9]+' "$log" | tail -n 1 || true
    grep -a -E '^stat::number_of_executed_units' "$log" || true
  else
    failed+=("$target")
    tail -n 40 "$log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found crashes in: ${failed[*]} (inputs in $crashes)" >&2
  exit 1
fi
echo "fuzzing: no crash in ${#targets[@]} targets, ${seconds} s each"
