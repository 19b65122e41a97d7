#!/usr/bin/env bash
# keldoran-render -d over 1,000 generated landscapes, with -j 1 and with the
# default -j (every online CPU), against a shell loop of 1,000 single runs
# that forks nothing but the program. The three take turns for ROUNDS
# rounds (default 3, the order turning each round); medians. Needs a build
# (BUILD, default build/); COUNT changes the number of landscapes, OUT the
# folder the PNGs are written under (default a temporary one).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
count=${COUNT:-1000}
rounds=${ROUNDS:-3}
render=$build/bin/keldoran-render
make_landscape=$build/bin/keldoran-make-landscape
work=$(mktemp -d)
out=$(mktemp -d "${OUT:-${TMPDIR:-/tmp}}/batch.XXXXXX")
trap 'rm -rf "$work" "$out"' EXIT

mkdir "$work/in"
for i in $(seq "$count"); do
  "$make_landscape" --rows $((100 + i % 300)) --seed "$i" > "$work/in/land$i.dat"
done
cat "$work/in"/*.dat > /dev/null  # in the page cache for all
echo "cores: $(nproc); $count landscapes, $(du -sh "$work/in" | cut -f1); output under $(df --output=fstype "$out" | tail -n 1)"

now() { date +%s%N; }
loop() {
  for f in "$work/in"/*.dat; do
    name=${f##*/}
    "$render" -o "$1/${name%.dat}.png" "$f"
  done
}
declare -A times
# Each run writes into a folder of its own, kept to the end: on ext4
# without a journal a new file passes over every inode freed in the last
# minutes one by one, so removing the last run's thousand pictures would
# slow the next run's every file, in a way no user's folder does.
run() {
  local kind=$1 round=$2
  local dir="$out/$kind.$round"
  mkdir "$dir"
  local start end
  start=$(now)
  case $kind in
    loop) loop "$dir" ;;
    one) "$render" -j 1 -d "$dir" "$work/in"/*.dat ;;
    all) "$render" -d "$dir" "$work/in"/*.dat ;;
  esac
  end=$(now)
  times[$kind]+="$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.3f", (e - s) / 1e9}') "
}
for r in $(seq "$rounds"); do
  case $((r % 3)) in
    1) order="loop one all" ;;
    2) order="one all loop" ;;
    0) order="all loop one" ;;
  esac
  for kind in $order; do run "$kind" "$r"; done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
l=$(median <<<"${times[loop]}")
o=$(median <<<"${times[one]}")
a=$(median <<<"${times[all]}")
same=identical
for r in $(seq "$rounds"); do
  diff -r "$out/loop.$r" "$out/one.$r" > /dev/null && diff -r "$out/loop.$r" "$out/all.$r" > /dev/null || same=DIFFERENT
done
echo "medians of $rounds rounds: shell loop of single runs $l s; -j 1 $o s; default -j $a s; outputs $same"
awk -v l="$l" -v o="$o" -v a="$a" 'BEGIN {printf "-j 1: %.2fx the loop (%.1fx faster); default -j: %.3fx the loop (%.1fx faster)\n", o / l, l / o, a / l, l / a}'
