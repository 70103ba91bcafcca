#!/usr/bin/env bash
# Makes the Debian package of the Linux saver in one command:
#   scripts/make-deb.sh [BUILD_DIR]
# configures the release preset for the prefix /usr in BUILD_DIR
# (build/release unless given), builds it and runs cpack, which leaves
# kestrino_<version>_amd64.deb in BUILD_DIR. Installs what is missing first.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/ensure-packages.sh
source "$here/scripts/ensure-packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${DEB_PACKAGES[@]}"

build="$(realpath -m "${1:-$here/build/release}")"
cmake --preset release -S "$here" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$(nproc)"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build"
