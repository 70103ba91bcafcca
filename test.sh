#!/usr/bin/env bash
# Builds and runs every test, in the optimised build and under
# AddressSanitizer + UndefinedBehaviorSanitizer. Installs what is missing.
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
