#!/usr/bin/env bash
# Whole-process figures for keldoran-render on a landscape of exactly 32,767
# records beside cat of the same file: both with standard input and output
# on /dev/null, run by turns, medians. Then where the time goes, and peak
# memory on 1 GiB of NULs and of line feeds. Needs a build with benchmarks
# (cmake -DKELDORAN_BENCHMARKS=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-41}
render=$build/bin/keldoran-render
by_turns=$build/bin/interleaved-runs
[ -x "$by_turns" ] || { echo "build $by_turns first (cmake -DKELDORAN_BENCHMARKS=ON)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sample's 200 records, one a line, over and over.
for _ in $(seq 164); do cat "$top/examples/keldoran.dat"; done | head -n 32767 > "$work/tall.dat"
records=$(wc -l < "$work/tall.dat")
[ "$records" -eq 32767 ] || { echo "expected 32767 records, made $records" >&2; exit 1; }
echo "cores: $(nproc); keldoran-render $(file -b "$render" | grep -o 'static-pie linked\|dynamically linked'); file: $(wc -c < "$work/tall.dat") bytes, $records records"
echo "medians of $runs runs by turns, standard output on /dev/null"

read -r render_ms cat_ms ratio < <("$by_turns" "$runs" "$render" "$work/tall.dat" -- cat "$work/tall.dat")
echo "keldoran-render: $render_ms ms; cat: $cat_ms ms; ratio keldoran-render/cat: $ratio"

# The floor under any render of this file that keeps its output: a program
# linked as keldoran-render is that only reads every byte of the file, then
# writes the same PNG through the same code, byte for byte.
floor=$build/bin/read-and-encode-floor
"$floor" --keep "$work/frame.bin" "$work/tall.dat"
cmp -s <("$floor" "$work/frame.bin" "$work/tall.dat") <("$render" -o - "$work/tall.dat") ||
  { echo "the floor's PNG differs from keldoran-render's" >&2; exit 1; }
read -r floor_ms floor_cat_ms floor_ratio < <("$by_turns" "$runs" "$floor" "$work/frame.bin" "$work/tall.dat" -- cat "$work/tall.dat")
read -r floor_cpu floor_cat_cpu floor_cpu_ratio < <("$by_turns" --cpu "$runs" "$floor" "$work/frame.bin" "$work/tall.dat" -- cat "$work/tall.dat")
echo "floor, read and the same PNG only: $floor_ms ms against cat $floor_cat_ms ms, $floor_ratio; processor time $floor_cpu ms against $floor_cat_cpu ms, $floor_cpu_ratio"
# The same with the file's bytes looked at through a mapping instead of read.
read -r mapped_cpu read_cpu mapped_ratio < <("$by_turns" --cpu "$runs" "$floor" --mapped "$work/frame.bin" "$work/tall.dat" -- "$floor" "$work/frame.bin" "$work/tall.dat")
echo "floor through a mapping: processor time $mapped_cpu ms against $read_cpu ms by reading, $mapped_ratio"
# And with the PNG written on a second thread while the file is read.
read -r alongside_ms alone_ms alongside_ratio < <("$by_turns" "$runs" "$floor" --alongside "$work/frame.bin" "$work/tall.dat" -- "$floor" "$work/frame.bin" "$work/tall.dat")
read -r alongside_cat_ms cat3_ms alongside_cat_ratio < <("$by_turns" "$runs" "$floor" --alongside "$work/frame.bin" "$work/tall.dat" -- cat "$work/tall.dat")
echo "floor, PNG on a second thread: $alongside_ms ms against $alone_ms ms on one, $alongside_ratio; against cat $alongside_cat_ms ms against $cat3_ms ms, $alongside_cat_ratio"

# Where the time goes. Start and exit alone; then the sample's own 200
# records, which leave the same screen as the tall file (rows from 200 on
# are off the screen), so this adds the passes, the caption and the same
# PNG; the rest of the full run is loading the other 32,567 records.
read -r version_ms sample_ms _ < <("$by_turns" "$runs" "$render" --version -- "$render" "$top/examples/keldoran.dat")
echo "keldoran-render --version: $version_ms ms; on the 200-record sample: $sample_ms ms"
awk -v v="$version_ms" -v s="$sample_ms" -v r="$render_ms" 'BEGIN {
  printf "split: start and exit %.2f ms; 200 rows, passes, caption and PNG %.2f ms; the other 32,567 records %.2f ms\n",
    v, s - v, r - s }'

truncate -s 1G "$work/nul.dat"
echo "peak RSS, 1 GiB of NULs: $("$build/bin/peak-rss" "$render" -o /dev/null "$work/nul.dat") KiB"
rm "$work/nul.dat"
echo "peak RSS, 1 GiB of line feeds: $(head -c 1G /dev/zero | tr '\0' '\n' | "$build/bin/peak-rss" "$render" -o /dev/null -) KiB"
