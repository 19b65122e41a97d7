#!/usr/bin/env bash
# How much of an encoded picture the viewer's filter passes rewrite, for
# each way keldoran-encode maps levels onto samples: the share of samples on
# screen that differ after the despeckle pass and after both passes from
# what loading drew. Pictures: a smooth hill and a ridged terrain made here,
# and the crater height field of Debian's povray-examples when installed.
# Needs a build with benchmarks (cmake -DKELDORAN_BENCHMARKS=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
encode=$build/bin/keldoran-encode
changes=$build/bin/filter-changes
[ -x "$changes" ] || { echo "build $changes first (cmake -DKELDORAN_BENCHMARKS=ON)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A smooth hill, 100 by 200, 8 bits: its top white, its foot near black.
awk 'BEGIN { print "P2 100 200 255"
  for (y = 0; y < 200; y++) for (x = 0; x < 100; x++) {
    dx = (x - 50) / 50; dy = (y - 100) / 100; printf "%d ", int(255 * exp(-2 * (dx * dx + dy * dy)) + 0.5) } }' \
  > "$work/hill.pgm"
# Ridges and valleys, 640 by 480, 16 bits: sines of five octaves.
awk 'BEGIN { print "P2 640 480 65535"
  for (y = 0; y < 480; y++) for (x = 0; x < 640; x++) {
    h = 0; a = 1; f = 0.01
    for (o = 0; o < 5; o++) { h += a * sin(f * x * 1.3 + o * 1.7) * cos(f * y + o * 0.9); a /= 2; f *= 2.1 }
    printf "%d ", int((h + 2) / 4 * 65535) } }' > "$work/ridges.pgm"
pictures=("$work/hill.pgm" "$work/ridges.pgm")
crater=/usr/share/doc/povray/examples/advanced/crater/crater_dat.png
[ -f "$crater" ] && pictures+=("$crater")

printf '%-12s %-24s %8s %15s %15s\n' picture mapping samples despeckle "both passes"
for picture in "${pictures[@]}"; do
  fit=--fit
  [ "$(basename "$picture")" = hill.pgm ] && fit=
  for mapping in "--range 0:255" "--range 32:159" "(default)" "--auto-range" "--auto-range 1"; do
    options=$mapping
    [ "$mapping" = "(default)" ] && options=
    # shellcheck disable=SC2086  # the options are words
    "$encode" $fit $options "$picture" -o "$work/land.dat"
    read -r _ samples despeckled despeckled_share _ both both_share _ < <("$changes" "$work/land.dat" | tail -n 1)
    printf '%-12s %-24s %8s %8s %4s %% %8s %4s %%\n' "$(basename "$picture" | cut -c1-12)" "$fit $mapping" "$samples" \
      "$despeckled" "$despeckled_share" "$both" "$both_share"
  done
done
