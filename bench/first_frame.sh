#!/usr/bin/env bash
# Time from launch to the first frame on screen: keldoran on the sample
# landscape beside feh showing the same picture as a PNG, run by run in
# turn, on an Xvfb of each size, with no window manager and under openbox.
# feh gets the picture the window shows (4:3, scale 4: 1280x960 on both
# screens), which it shows 1:1. Prints the median of each. BEFORE=DIR adds
# the keldoran of another build's bin/ to the turns. Needs a build with
# benchmarks (cmake -DKELDORAN_BENCHMARKS=ON) and the packages xvfb, feh
# and openbox.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
runs=${RUNS:-15}
before=${BEFORE:-}
probe=$build/bin/first-frame-probe
[ -x "$probe" ] || { echo "build $probe first (cmake -DKELDORAN_BENCHMARKS=ON)" >&2; exit 1; }
"$top/scripts/ensure-packages.sh" feh openbox xvfb

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$top/examples/keldoran.dat" "$work/"
"$build/bin/keldoran-render" --aspect 4:3 --scale 4 -o "$work/sample.png" "$work/keldoran.dat"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One Xvfb per size; openbox is started and stopped on it around its runs.
for size in 1280x1024 1920x1080; do
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=:$(head -n 1 "$work/display")
  export DISPLAY
  for wm in none openbox; do
    wm_pid=
    if [ "$wm" = openbox ]; then
      openbox >/dev/null 2>&1 &
      wm_pid=$!
      pids+=("$wm_pid")
      sleep 1
    fi
    : >"$work/keldoran.ms"
    : >"$work/feh.ms"
    : >"$work/before.ms"
    for i in $(seq "$runs"); do
      # Which goes first alternates from run to run.
      if [ $((i % 2)) -eq 1 ]; then
        (cd "$work" && "$probe" "$build/bin/keldoran") >>"$work/keldoran.ms"
        (cd "$work" && "$probe" feh --fullscreen --hide-pointer "$work/sample.png") >>"$work/feh.ms"
      else
        (cd "$work" && "$probe" feh --fullscreen --hide-pointer "$work/sample.png") >>"$work/feh.ms"
        (cd "$work" && "$probe" "$build/bin/keldoran") >>"$work/keldoran.ms"
      fi
      if [ -n "$before" ]; then (cd "$work" && "$probe" "$before/keldoran") >>"$work/before.ms"; fi
    done
    k=$(median <"$work/keldoran.ms")
    f=$(median <"$work/feh.ms")
    awk -v s="$size" -v w="$wm" -v k="$k" -v f="$f" -v n="$runs" \
      'BEGIN {printf "%s, window manager %s, median of %d: keldoran %s ms, feh %s ms, ratio %.2f", s, w, n, k, f, k / f}'
    if [ -n "$before" ]; then
      awk -v b="$(median <"$work/before.ms")" -v f="$f" 'BEGIN {printf "; before %s ms, ratio %.2f", b, b / f}'
    fi
    echo
    if [ -n "$wm_pid" ]; then kill "$wm_pid"; wait "$wm_pid" 2>/dev/null || true; fi
  done
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
done
