#!/usr/bin/env bash
# Builds and runs every test, in the optimised build and under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the Windows build's
# under Wine. Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${E2E_PACKAGES[@]}"

jobs=$(nproc)
for preset in release asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# The Windows build, cross-compiled with mingw-w64: the core's unit tests run
# under Wine (CTest label wine), each run in a fresh Wine prefix.
echo "=== windows ==="
ensure_packages "${WINDOWS_PACKAGES[@]}"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

# Fuzzing, bounded: every libFuzzer target for KESTRINO_FUZZ_SECONDS each
# (60 in CI, 10 elsewhere; 0 skips it). Crash inputs stay in build/fuzz/crashes.
fuzz_seconds=${KESTRINO_FUZZ_SECONDS:-$([ "${CI:-}" = true ] && echo 60 || echo 10)}
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "=== fuzz ==="
  ensure_packages "${FUZZ_PACKAGES[@]}"
  fuzz/run.sh "$fuzz_seconds"
fi
