#!/usr/bin/env bash
# Installs what is missing, builds, and runs Kestrino: the full-screen saver
# on the display when there is one, otherwise the headless renderer with its
# defaults, writing PNG frames. Arguments pass through to the program.
#   ./run.sh web [PORT]   builds the web page and serves it on 127.0.0.1
#                         (port 8000 unless given), printing its address.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/scripts/ensure-packages.sh"

if [ "${1:-}" = web ]; then
  ensure_packages "${WEB_PACKAGES[@]}"
  ensure_node
  cd "$here"
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$(nproc)"
  port=${2:-8000}
  echo "Kestrino: http://127.0.0.1:$port/ (the settings: http://127.0.0.1:$port/#settings)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$here/build/web/site" "$port"
fi

ensure_packages "${BUILD_PACKAGES[@]}"

cmake --preset release -S "$here" >/dev/null
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cmake --build "$here/build/release" --target kestrino -j "$(nproc)"
  exec "$here/build/release/src/platform/linux/kestrino" /s "$@"
fi
cmake --build "$here/build/release" --target kestrino-render -j "$(nproc)"

# Where the frames go: the last --out given, or ./out, from the folder
# run.sh was started in. --help and --version (wherever they stand) write
# none.
out="out"
prev=""
writes=yes
for arg in "$@"; do
  case "$prev" in --out) out="$arg" ;; esac
  case "$arg" in
    --out=*) out="${arg#--out=}" ;;
    -h | --help | --help=* | --version | --version=*) writes=no ;;
  esac
  prev="$arg"
done

"$here/build/release/src/platform/headless/kestrino-render" "$@"
if [ "$writes" = yes ]; then
  echo "Frames written to $(cd "$out" && pwd)"
fi
