#!/usr/bin/env bash
# ./run.sh without a display, started from another folder: --version and
# --help answer and say nothing of frames; a run says where its frames went,
# from the folder it was started in. Needs the release build of this tree
# (run.sh builds only what is missing).
set -uo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs run.sh ARGS... in $work without a display; its stdout and stderr in
# $work/stdout and $work/stderr, its exit code in $code.
run() {
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$source_dir/run.sh" "$@") \
    >"$work/stdout" 2>"$work/stderr"
  code=$?
}

for asked in --version -h --help; do
  run "$asked"
  [ "$code" -eq 0 ] || fail "$asked: exit code $code"
  grep -q "Frames written" "$work/stdout" && fail "$asked: says frames were written"
  grep -q "No such file" "$work/stderr" && fail "$asked: $(cat "$work/stderr")"
  [ -e "$work/out" ] && fail "$asked: made $work/out"
done
run --version
grep -qx "kestrino-render [0-9][0-9.]*" "$work/stdout" || fail "--version: $(cat "$work/stdout")"

# A short run, to the default folder and to one given both ways.
for out in "" "--out=given" "--out given"; do
  # shellcheck disable=SC2086 # the option and its value as two words
  run --size 64x48 --frames 1 --seed 7 $out
  dir="$work/out"
  [ -n "$out" ] && dir="$work/given"
  [ "$code" -eq 0 ] || fail "'$out': exit code $code: $(cat "$work/stderr")"
  grep -qx "Frames written to $dir" "$work/stdout" || fail "'$out': $(cat "$work/stdout")"
  [ -s "$dir/frame-0001.png" ] || [ -s "$dir/frame-0001.bmp" ] || fail "'$out': no frame in $dir"
  rm -rf "$work/out" "$work/given"
done

[ "$failures" -eq 0 ] && echo "run.sh: all passed"
exit $((failures > 0))
