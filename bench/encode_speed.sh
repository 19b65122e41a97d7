#!/usr/bin/env bash
# keldoran-encode on a 200 by 32,767 grey PNG beside netpbm's pngtopnm on
# the same picture: run by turns, medians, standard output on /dev/null;
# keldoran-encode writes its landscape to a file, synced and renamed as
# always. Then both peak RSS. Needs netpbm and a build with benchmarks
# (cmake -DKELDORAN_BENCHMARKS=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-41}
encode=$build/bin/keldoran-encode
by_turns=$build/bin/interleaved-runs
[ -x "$by_turns" ] || { echo "build $by_turns first (cmake -DKELDORAN_BENCHMARKS=ON)" >&2; exit 1; }
"$top/scripts/ensure-packages.sh" netpbm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every pixel pair equal, levels varying along rows and down columns.
awk 'BEGIN { print "P2 200 32767 255"
  for (y = 0; y < 32767; y++) { for (x = 0; x < 200; x++) printf "%d ", (y * 37 + int(x / 2) * 11) % 256; print "" } }' \
  | pnmtopng > "$work/tall.png"
echo "cores: $(nproc); picture: 200 x 32767 grey, $(wc -c < "$work/tall.png") bytes; medians of $runs runs by turns"
read -r encode_ms netpbm_ms ratio < <("$by_turns" "$runs" "$encode" "$work/tall.png" -o "$work/tall.dat" -- \
  pngtopnm "$work/tall.png")
echo "keldoran-encode: $encode_ms ms; pngtopnm: $netpbm_ms ms; ratio: $ratio"
read -r null_ms file_ms _ < <("$by_turns" "$runs" "$encode" "$work/tall.png" -o /dev/null -- \
  "$encode" "$work/tall.png" -o "$work/tall.dat")
echo "keldoran-encode to /dev/null: $null_ms ms; to a file (sync and rename): $file_ms ms"
# shellcheck disable=SC2016 # the inner shell expands it
echo "peak RSS: keldoran-encode $("$build/bin/peak-rss" "$encode" "$work/tall.png" -o "$work/tall.dat") KiB;" \
  "pngtopnm $("$build/bin/peak-rss" sh -c 'exec pngtopnm "$1" > /dev/null' sh "$work/tall.png") KiB"
