#!/usr/bin/env bash
# Whole-process figures for keldoran-render: time on a 32,767-record
# landscape beside cat of the same file, and peak memory on 1 GiB of NULs and
# of line feeds. Needs a build with benchmarks (cmake -DKELDORAN_BENCHMARKS=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-15}
render=$build/tools/keldoran-render
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sample's 200 records over and over, 32,767 of them.
for _ in $(seq 164); do cat "$top/examples/keldoran.dat"; done | head -n 32767 > "$work/tall.dat"
echo "cores: $(nproc); file: $(wc -c < "$work/tall.dat") bytes, $(wc -l < "$work/tall.dat") records"

median_ms() {
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
  done | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)] / 1000}'
}
cat "$work/tall.dat" > /dev/null  # in the page cache for both
render_ms=$(median_ms "$render" -o /dev/null "$work/tall.dat")
cat_ms=$(median_ms cat "$work/tall.dat")
echo "keldoran-render: $render_ms ms; cat: $cat_ms ms (median of $runs runs)"
awk -v r="$render_ms" -v c="$cat_ms" 'BEGIN {printf "ratio keldoran-render/cat: %.2f\n", r / c}'

truncate -s 1G "$work/nul.dat"
echo "peak RSS, 1 GiB of NULs: $("$build/bench/peak-rss" "$render" -o /dev/null "$work/nul.dat") KiB"
rm "$work/nul.dat"
echo "peak RSS, 1 GiB of line feeds: $(head -c 1G /dev/zero | tr '\0' '\n' | "$build/bench/peak-rss" "$render" -o /dev/null -) KiB"
