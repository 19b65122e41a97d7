#!/usr/bin/env bash
# Time from launch to the first frame on screen: keldoran on the sample
# landscape beside feh showing the same picture as a PNG, under one Xvfb,
# median of several runs. Needs a build with benchmarks
# (cmake -DKELDORAN_BENCHMARKS=ON) and the packages xvfb and feh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-9}
probe=$build/bench/first-frame-probe
[ -x "$probe" ] || { echo "build $probe first (cmake -DKELDORAN_BENCHMARKS=ON)" >&2; exit 1; }
command -v feh >/dev/null || { echo "feh is needed: apt-get install feh" >&2; exit 1; }

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
cp "$top/examples/keldoran.dat" "$work/"
"$build/tools/keldoran-render" --scale 4 -o "$work/sample.png" "$work/keldoran.dat"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() { for _ in $(seq "$runs"); do (cd "$work" && "$probe" "$@"); done | median; }

keldoran_ms=$(measure "$build/keldoran")
feh_ms=$(measure feh --fullscreen --hide-pointer "$work/sample.png")
echo "first frame, median of $runs runs: keldoran $keldoran_ms ms, feh $feh_ms ms"
awk -v k="$keldoran_ms" -v f="$feh_ms" 'BEGIN {printf "ratio keldoran/feh: %.2f\n", k / f}'
