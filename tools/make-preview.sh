#!/usr/bin/env bash
# Makes the animated preview at the top of the README, docs/preview.webp,
# with kestrino-render itself:
#   tools/make-preview.sh [BUILD_DIR]
# builds kestrino-render in BUILD_DIR (build/release unless given, from the
# release preset) and renders 90 frames (3 s at 33 ms a frame) of 480x270 as
# one lossless animated WebP. Every setting is given on the command line and
# the seed is fixed, so the same build always makes the same file whatever
# the user's settings file says. Fails if the file comes out above 1 MB,
# leaving the old one in place.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$here/build/release}")"
target="$here/docs/preview.webp"
limit=$((1024 * 1024))

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset release -S "$here" -B "$build" >/dev/null
fi
cmake --build "$build" --target kestrino-render -j "${KESTRINO_JOBS:-$(nproc)}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Six Phong-shaded balls of radius 50 in a 480x270 room: large enough to
# see the highlights and the spin, few enough to leave the chequered floor
# in view.
"$build/src/platform/headless/kestrino-render" --size 480x270 --frames 90 \
  --seed 11 --balls 6 --radius 50 --mode phong --restitution 85 \
  --format webp --out "$work/frames"

shopt -s nullglob
made=("$work"/frames/*.webp)
if [ "${#made[@]}" -ne 1 ]; then
  echo "make-preview: expected one .webp file in the output, found ${#made[@]}" >&2
  exit 1
fi
size=$(stat -c %s "${made[0]}")
if [ "$size" -gt "$limit" ]; then
  echo "make-preview: the preview is $size bytes, more than $limit; docs/preview.webp is unchanged" >&2
  exit 1
fi
# One rename on the same file system: the old preview or the new one.
cp "${made[0]}" "$target.tmp"
mv -f "$target.tmp" "$target"
echo "docs/preview.webp: $size bytes"
