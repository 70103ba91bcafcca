#!/usr/bin/env bash
# Runs two builds of kestrino-render over the same table of runs and compares
# every file they write, byte for byte, and the frame count each prints:
#   tools/compare-render.sh REFERENCE_RENDER CANDIDATE_RENDER WORK_DIR
# For a change that must leave the pictures alone: build the reference from
# the commit before it (in a build directory of its own) and the candidate
# from the change. The runs cover the four render modes, sizes from the
# smallest scenes to 1920x1080, seeds below and beyond 2^31, one monitor and
# layouts of two and three (with each Monitors setting), --frames 0, and
# --every 1 and larger. The files stay in WORK_DIR/reference and
# WORK_DIR/candidate. Exits 1 on any difference, naming the runs.
set -euo pipefail
reference=$(realpath "$1")
candidate=$(realpath "$2")
work=$3

rm -rf "$work"
mkdir -p "$work/reference" "$work/candidate" "$work/settings"
cd "$work"

# Settings files for the Monitors choice (and a shading number beyond the
# four, which the scene reads as its own); no file for the rest, so that no
# user's file changes a run.
section="[Screen Saver.Kestrino Screen Saver]"
for monitors in 0 1 2; do
  printf '%s\nMonitors=%d\n' "$section" "$monitors" >"settings/monitors-$monitors.ini"
done
printf '%s\nNumBalls=3\nRadius=40\nRenderMode=7\nRestitution=100\n' "$section" >settings/odd.ini
none=settings/no-such-file.ini

# One run a line: its name, then its options (besides --format, --out).
runs=()
for mode in flat gouraud phong wireframe; do
  runs+=(
    "$mode-64x48 --settings $none --mode $mode --size 64x48 --frames 20 --seed 1"
    "$mode-640x480 --settings $none --mode $mode --size 640x480 --frames 40 --every 7 --seed 2027 --balls 12 --radius 35"
    "$mode-1920x1080 --settings $none --mode $mode --size 1920x1080 --frames 6 --every 3 --seed 0xDEADBEEF"
    "$mode-large-balls --settings $none --mode $mode --size 1920x1080 --frames 6 --every 3 --seed 21 --balls 6 --radius 200"
    "$mode-two-monitors --settings settings/monitors-0.ini --mode $mode --monitors 640x480+0+0,320x240-320+100 --frames 12 --every 4 --seed 77"
  )
done
runs+=(
  "smallest --settings $none --size 2x2 --frames 5 --seed 3"
  "thin --settings $none --size 300x9 --frames 8 --seed 4 --balls 20 --radius 200"
  "no-frames --settings $none --size 320x240 --frames 0 --seed 5"
  "every-beyond --settings $none --size 160x120 --frames 5 --every 9 --seed 6"
  "odd-settings --settings settings/odd.ini --size 400x300 --frames 10 --every 2 --seed 8"
  "across --settings settings/monitors-1.ini --monitors 640x480+0+0,320x240-320+100 --frames 10 --every 5 --seed 9"
  "primary-only --settings settings/monitors-2.ini --monitors 320x240+320+0,320x240+0+0 --frames 10 --every 5 --seed 10"
  "three-monitors --settings settings/monitors-0.ini --monitors 200x150+0+0,100x80+200+0,200x150+0+150 --frames 9 --every 3 --seed 11 --mode gouraud"
  "cloned --settings settings/monitors-0.ini --monitors 160x120+0+0,160x120+0+0 --frames 4 --seed 12"
  "overrides --settings settings/odd.ini --size 200x100 --frames 6 --seed 13 --balls 2 --radius 90 --mode flat --restitution 10"
  "long --settings $none --size 320x240 --frames 150 --seed 14 --balls 20 --radius 60 --mode gouraud"
)

failed=0
for run in "${runs[@]}"; do
  read -r -a words <<<"$run"
  name=${words[0]}
  options=("${words[@]:1}")
  for side in reference candidate; do
    render=$reference
    [ "$side" = candidate ] && render=$candidate
    if ! "$render" "${options[@]}" --format bmp --out "$side/$name" \
      >"$side/$name.out" 2>"$side/$name.err"; then
      echo "$name: the $side kestrino-render failed:"
      cat "$side/$name.err"
      failed=1
      continue 2
    fi
    # The frame count; the milliseconds differ from run to run.
    sed -E 's/, [0-9.]+ ms a frame.*$//' "$side/$name.out" >"$side/$name.frames"
  done
  if ! cmp -s "reference/$name.frames" "candidate/$name.frames"; then
    echo "$name: the frame counts differ: $(cat "reference/$name.frames") / $(cat "candidate/$name.frames")"
    failed=1
  fi
  if ! diff <(cd "reference/$name" && find . -type f | sort) \
    <(cd "candidate/$name" && find . -type f | sort) >"$name.files"; then
    echo "$name: the files written differ:"
    cat "$name.files"
    failed=1
    continue
  fi
  count=0
  while IFS= read -r file; do
    count=$((count + 1))
    if ! cmp -s "reference/$name/$file" "candidate/$name/$file"; then
      echo "$name: $file differs"
      failed=1
    fi
  done < <(cd "reference/$name" && find . -type f | sort)
  echo "$name: $count files compared"
done
exit "$failed"
