#!/usr/bin/env bash
# Builds and runs every test, in the optimised build and under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the Windows build's
# under Wine. Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh

# Each stage's time, said at the end, so that a growing stage shows.
timings=()
stage_start() { echo "=== $1 ==="; stage_name=$1; stage_began=$SECONDS; }
stage_end() { timings+=("$(printf '%-8s %4d s' "$stage_name" $((SECONDS - stage_began)))"); }
trap 'printf "%s\n" "--- stage times ---" "${timings[@]}"' EXIT

stage_start packages
ensure_packages "${BUILD_PACKAGES[@]}" "${E2E_PACKAGES[@]}" "${DEB_PACKAGES[@]}"
stage_end

jobs=$(nproc)
for preset in release asan; do
  stage_start "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  stage_end
done

# The Windows build, cross-compiled with mingw-w64: the core's unit tests run
# under Wine (CTest label wine), each run in a fresh Wine prefix.
stage_start windows
ensure_packages "${WINDOWS_PACKAGES[@]}"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
stage_end

# The web page, built with Debian's emscripten, and its tests in Debian's
# Chromium (playwright-core from npm, as tests/web/package-lock.json pins
# it), whose frames must equal the release build's kestrino-render's.
stage_start web
ensure_packages "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
ensure_node
npm ci --prefix tests/web --no-audit --no-fund
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
ctest --preset web
stage_end

# Fuzzing, bounded: every libFuzzer target for KESTRINO_FUZZ_SECONDS each
# (60 in CI, 10 elsewhere; 0 skips it). Crash inputs stay in build/fuzz/crashes.
fuzz_seconds=${KESTRINO_FUZZ_SECONDS:-$([ "${CI:-}" = true ] && echo 60 || echo 10)}
if [ "$fuzz_seconds" -gt 0 ]; then
  stage_start fuzz
  ensure_packages "${FUZZ_PACKAGES[@]}"
  fuzz/run.sh "$fuzz_seconds"
  stage_end
fi
