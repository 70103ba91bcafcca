#!/usr/bin/env bash
# The full-screen saver's CPU on a display of its own: utime + stime ticks
# (10 ms each) of `kestrino /s` over SECONDS (60) once it has run a while.
#
#   bench/saver-cpu.sh KESTRINO x11|sway|weston-asleep WIDTH HEIGHT [SECONDS]
#
#   x11            Xvfb of WIDTHxHEIGHT, the X11 saver
#   sway           headless sway (pixman) with one output of WIDTHxHEIGHT,
#                  the Wayland saver on its overlay layer
#   weston-asleep  headless weston that goes idle after 3 s without input:
#                  it stops drawing its outputs, and with them the frame
#                  callbacks, as a compositor does for outputs powered off
#
# sway refuses root: run as root, the compositors and the saver run as
# KESTRINO_BENCH_USER (a user that exists; the saver must be readable by it).
set -euo pipefail
kestrino=$1 kind=$2 width=$3 height=$4 seconds=${5:-60}
user=${KESTRINO_BENCH_USER:-$(id -un)}
if [ "$(id -u)" -eq 0 ] && [ "$user" = root ] && [ "$kind" != x11 ]; then
  echo "run as root, set KESTRINO_BENCH_USER to the user that runs the compositor" >&2
  exit 2
fi
as_user() { if [ "$(id -un)" = "$user" ]; then "$@"; else runuser -u "$user" -- "$@"; fi; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

tmp=$(mktemp -d)
chmod 755 "$tmp"
run=$tmp/run config=$tmp/config
mkdir -p "$run" "$config"
chown "$user" "$run" "$config"
chmod 700 "$run"
pids=()
# Everything started, and what the compositors started (weston's shell).
trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT
base_env=(env -i "HOME=$tmp" "XDG_RUNTIME_DIR=$run" "XDG_CONFIG_HOME=$config" PATH=/usr/bin:/bin)

wait_for() { for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done; return 1; }

case $kind in
x11)
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$tmp/display" 2>/dev/null &
  host=$!
  pids+=("$host")
  wait_for "$tmp/display"
  sleep 1
  "${base_env[@]}" DISPLAY=":$(cat "$tmp/display")" "$kestrino" /s 2>/dev/null &
  saver=$!
  ;;
sway)
  printf 'output HEADLESS-1 resolution %dx%d position 0 0\nxwayland disable\n' \
    "$width" "$height" >"$tmp/sway.conf"
  as_user "${base_env[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    WLR_LIBINPUT_NO_DEVICES=1 sway -c "$tmp/sway.conf" \
    >"$tmp/host.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    socket=$(find "$run" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -1)
    [ -n "$socket" ] && break
    sleep 0.1
  done
  host=$(pgrep -u "$user" -n -x sway)
  pids+=("$host")
  as_user "${base_env[@]}" WAYLAND_DISPLAY="$socket" "$kestrino" /s 2>/dev/null &
  saver=$!
  ;;
weston-asleep)
  as_user "${base_env[@]}" weston --backend=headless-backend.so --width="$width" \
    --height="$height" --socket=bench-weston --idle-time=3 >"$tmp/host.log" 2>&1 &
  pids+=($!)
  wait_for "$run/bench-weston"
  host=$(pgrep -u "$user" -n -x weston)
  pids+=("$host")
  as_user "${base_env[@]}" WAYLAND_DISPLAY=bench-weston "$kestrino" /s 2>/dev/null &
  saver=$!
  ;;
*)
  echo "unknown kind $kind" >&2
  exit 2
  ;;
esac
sleep 1
# The saver itself, not runuser's process around it.
process=$(pgrep -n -f "^$kestrino /s" || echo "$saver")
pids+=("$process" "$saver")
sleep 9  # past the start, and past weston's idle timeout
s0=$(ticks "$process") h0=$(ticks "$host")
sleep "$seconds"
s1=$(ticks "$process") h1=$(ticks "$host")
echo "$kind ${width}x${height}: saver $((s1 - s0)) ticks, display server $((h1 - h0)) ticks in $seconds s"
