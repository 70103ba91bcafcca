#!/usr/bin/env bash
# Renders the same frames with the Linux build's kestrino-render and with the
# Windows build's under Wine, in every render mode, and compares the files
# byte for byte:
#   scripts/wine-compare-render.sh LINUX_RENDER WINDOWS_RENDER.exe WORK_DIR
# The frames and logs stay in WORK_DIR/linux and WORK_DIR/windows. Exits 77
# (skipped) when there is no LINUX_RENDER, 1 on any difference.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
linux_render=$1
windows_render=$2
work=$3

if [ ! -x "$linux_render" ]; then
  echo "skipped: no Linux kestrino-render at $linux_render (build the release preset first)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
cd "$work"

# A settings file that does not exist, so that no user's file changes the
# scene; the options set every value anyway. 12 frames, every 4th, keep it
# short but let the balls collide and bounce.
common=(--size 320x240 --frames 12 --every 4 --seed 20240611 --balls 6 --radius 60
  --restitution 90 --settings no-such-settings.ini --format bmp)
modes=(flat gouraud phong wireframe)

for mode in "${modes[@]}"; do
  if ! "$linux_render" "${common[@]}" --mode "$mode" --out "linux/$mode" \
    >"linux/$mode.log" 2>&1; then
    echo "the Linux kestrino-render failed in mode $mode:"
    cat "linux/$mode.log"
    exit 1
  fi
done

# One Wine prefix for all the runs: setting one up is the slow part.
# shellcheck source=scripts/wine-prefix.sh
source "$scripts/wine-prefix.sh"
wine_boot "$work/wine-setup.log"

# Windows programs end their lines with CR LF.
run_windows() {
  local log=$1 status=0
  shift
  "$wine" "$windows_render" "$@" >"$log" 2>&1 </dev/null || status=$?
  tr -d '\r' <"$log" >"$log.txt"
  return "$status"
}

for mode in "${modes[@]}"; do
  if ! run_windows "windows/$mode.log" "${common[@]}" --mode "$mode" --out "windows/$mode"; then
    echo "kestrino-render.exe failed under Wine in mode $mode:"
    cat "windows/$mode.log.txt"
    exit 1
  fi
done

# The Windows build has no PNG writer and says so as bad usage.
status=0
run_windows windows/png.log --format png --out windows/png || status=$?
if [ "$status" -ne 2 ] || ! grep -q "PNG is not available" windows/png.log.txt; then
  echo "kestrino-render.exe --format png exited with $status, saying:"
  cat windows/png.log.txt
  exit 1
fi

linux_files=$(cd linux && find . -type f -name '*.bmp' -printf '%P\n' | sort)
windows_files=$(cd windows && find . -type f -name '*.bmp' -printf '%P\n' | sort)
expected=$((${#modes[@]} * 4))  # the background and frames 4, 8 and 12
count=$(echo "$linux_files" | grep -c . || true)
if [ "$count" -ne "$expected" ]; then
  echo "the Linux kestrino-render wrote $count BMP files, not $expected"
  exit 1
fi
if [ "$linux_files" != "$windows_files" ]; then
  echo "the builds wrote different files:"
  diff <(echo "$linux_files") <(echo "$windows_files") || true
  exit 1
fi
differ=0
for file in $linux_files; do
  cmp "linux/$file" "windows/$file" || differ=$((differ + 1))
done
if [ "$differ" -ne 0 ]; then
  echo "$differ of $count frames differ between Linux and Windows (kept in $work)"
  exit 1
fi
echo "$count frames identical between Linux and Windows (${modes[*]})"
