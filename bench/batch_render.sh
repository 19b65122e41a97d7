#!/usr/bin/env bash
# One keldoran-render -d run over 1,000 generated landscapes against a shell
# loop of 1,000 single runs, as a ratio. Needs a build (BUILD, default
# build/); COUNT changes the number of landscapes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
count=${COUNT:-1000}
render=$build/bin/keldoran-render
make_landscape=$build/bin/keldoran-make-landscape
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/in" "$work/batch" "$work/loop"
for i in $(seq "$count"); do
  "$make_landscape" --rows $((100 + i % 300)) --seed "$i" > "$work/in/land$i.dat"
done
cat "$work/in"/*.dat > /dev/null  # in the page cache for both
echo "cores: $(nproc); $count landscapes, $(du -sh "$work/in" | cut -f1)"

seconds() { awk -v s="$1" -v e="$2" 'BEGIN {printf "%.3f", (e - s) / 1e9}'; }

start=$(date +%s%N)
for f in "$work/in"/*.dat; do
  name=$(basename "$f" .dat)
  "$render" -o "$work/loop/$name.png" "$f"
done
end=$(date +%s%N)
loop=$(seconds "$start" "$end")

start=$(date +%s%N)
"$render" -d "$work/batch" "$work/in"/*.dat
end=$(date +%s%N)
batch=$(seconds "$start" "$end")

diff -r "$work/loop" "$work/batch" > /dev/null && same="identical" || same="DIFFERENT"
echo "shell loop of single runs: $loop s; one -d run: $batch s; outputs $same"
awk -v l="$loop" -v b="$batch" 'BEGIN {printf "ratio loop/batch: %.1fx\n", l / b}'
