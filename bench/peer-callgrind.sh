#!/bin/sh
# Instructions a frame of our frame and of llvmpipe's (kestrino_peer_bench's
# two timed functions), counted with callgrind so the machine's load does not
# matter, for three scenes. Callgrind collects only inside TimedOurFrame or
# TimedPeerFrame (--toggle-collect), so the warm-up, the untimed frame the
# peer is handed and llvmpipe's first compile are left out; the count is
# divided by the frames timed.
#
# Usage: bench/peer-callgrind.sh [BENCH [FRAMES]]
#   BENCH   the benchmark program (build/release/bench/kestrino_peer_bench)
#   FRAMES  timed frames a run (20)
set -eu
Bench=${1:-build/release/bench/kestrino_peer_bench}
Frames=${2:-20}
Out=$(mktemp -d)
trap 'rm -rf "$Out"' EXIT

# Instructions a frame inside function $2 of benchmark $1.
Count() {
  valgrind --tool=callgrind --callgrind-out-file="$Out/cg.out" --collect-atstart=no \
    --toggle-collect="*$2*" "$Bench" --frames="$Frames" --benchmark_filter="^$1/" \
    --benchmark_repetitions=1 >"$Out/log" 2>&1 || { cat "$Out/log" >&2; exit 1; }
  Total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$Out/cg.out")
  [ -n "$Total" ] || Total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$Out/cg.out")
  echo $((Total / Frames))
}

printf '| scene | ours (Gouraud) | llvmpipe | ours / llvmpipe |\n| --- | --- | --- | --- |\n'
for Scene in 1920:1080:5:100 1920:1080:20:200 3840:2160:20:200; do
  IFS=: read -r W H Balls Radius <<END
$Scene
END
  Args="w:$W/h:$H/balls:$Balls/radius:$Radius"
  Ours=$(Count "BM_OurFrame/$Args/mode:1" TimedOurFrame)
  Peer=$(Count "BM_PeerFrame/$Args/whole:1" TimedPeerFrame)
  Ratio=$(awk -v A="$Ours" -v B="$Peer" 'BEGIN { printf "%.2f", A / B }')
  printf '| %s x %s, %s balls R%s | %s | %s | %s |\n' "$W" "$H" "$Balls" "$Radius" "$Ours" "$Peer" "$Ratio"
done
