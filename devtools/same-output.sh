#!/usr/bin/env bash
# Holds two builds' programs against each other: the PNGs, -v lines and exit
# statuses of keldoran-render, and the landscapes, messages and statuses of
# keldoran-encode, on the golden file, the sample, generated and damaged
# landscapes and a table of pictures. For a change that must not change
# what the programs write.
#   devtools/same-output.sh BEFORE/bin AFTER/bin [GENERATED]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: devtools/same-output.sh BEFORE_BIN AFTER_BIN [GENERATED]" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" python3
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
generated=${3:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/pictures"

compared=0
differing=0
# Runs one command line with each build's program, in a folder of its own,
# and compares what it wrote: standard output, standard error, the status
# and every file it made.
same() {
  local name=$1 program=$2
  shift 2
  for side in before after; do
    local bin=$before
    [ "$side" = after ] && bin=$after
    rm -rf "$work/run-$side"
    mkdir -p "$work/run-$side"
    local status=0
    (cd "$work/run-$side" && "$bin/$program" "$@" >"$work/$side.out" 2>"$work/$side.err" </dev/null) || status=$?
    echo "$status" >"$work/$side.status"
    # Parallel jobs tell their lines in the order they end.
    [ "${sorted_errors:-}" = 1 ] && sort -o "$work/$side.err" "$work/$side.err"
  done
  compared=$((compared + 1))
  if ! cmp -s "$work/before.out" "$work/after.out" || ! cmp -s "$work/before.err" "$work/after.err" ||
    ! cmp -s "$work/before.status" "$work/after.status" || ! diff -r -q "$work/run-before" "$work/run-after" >/dev/null; then
    differing=$((differing + 1))
    echo "differs: $name ($program)"
    diff "$work/before.err" "$work/after.err" | head -5 || true
    diff "$work/before.status" "$work/after.status" || true
  fi
}

cp "$top/tests/data/golden.dat" "$work/in/golden.dat"
cp "$top/examples/keldoran.dat" "$work/in/sample.dat"
# Generated landscapes, short and long, then damaged ones: cut short, and
# a byte of each kind the reader treats specially put in at one place.
maker=$before/keldoran-make-landscape
[ -x "$maker" ] || maker=$before/make-landscape
for ((seed = 1; seed <= generated; seed++)); do
  "$maker" --seed "$seed" --rows $((seed * 37 % 260 + 1)) --specks $((seed % 90)) \
    >"$work/in/made-$seed.dat"
done
damage=(00 1a 2c 22 0a 0d 20 47 ff 2d 7f)
for ((seed = 1; seed <= generated / 2; seed++)); do
  source_file=$work/in/made-$seed.dat
  size=$(stat -c %s "$source_file")
  cut=$work/in/cut-$seed.dat
  head -c $((size * seed / (generated / 2 + 1))) "$source_file" >"$cut"
  flipped=$work/in/flip-$seed.dat
  cp "$source_file" "$flipped"
  byte=${damage[seed % ${#damage[@]}]}
  printf '%b' "\\x$byte" | dd of="$flipped" bs=1 seek=$((size * (seed * 7 % 97) / 97)) conv=notrunc status=none
done
inputs=("$work"/in/*.dat)

for input in "${inputs[@]}"; do
  name=$(basename "$input")
  same "$name" keldoran-render -v -o out.png "$input"
  same "$name despeckle" keldoran-render -v --stage despeckle -o out.png "$input"
done
# The shapes and stages on the two fixed files.
for input in "$work/in/golden.dat" "$work/in/sample.dat"; do
  for options in "--stage graphics" "--stage palette" "--stage landscape" "--no-caption" \
    "--aspect 4:3" "--aspect 4:3 --scale 3" "--scale 16 --compression 9" "--compression 0"; do
    # shellcheck disable=SC2086 # the options are words
    same "$(basename "$input") $options" keldoran-render -v $options -o out.png "$input"
  done
done
sorted_errors=1 same "batch" keldoran-render -v -j 4 -d . "${inputs[@]}"
same "standard input" keldoran-render -v -o out.png - <"$work/in/sample.dat"
# Failures and usage errors.
same "missing input" keldoran-render -o out.png "$work/missing.dat"
same "folder input" keldoran-render -o out.png "$work/in"
same "no keldoran.dat here" keldoran-render -o out.png
same "missing folder" keldoran-render -d "$work/missing" "$work/in/golden.dat"
same "output is input" keldoran-render -o "$work/in/golden.dat" "$work/in/golden.dat"
same "unwritable output" keldoran-render -o /proc/out.png "$work/in/golden.dat"
for bad in "--stage later" "--scale 0" "--aspect 16:9" "--compression 10" "-j 0" "--bogus" "a.dat b.dat"; do
  # shellcheck disable=SC2086 # the options are words
  same "usage $bad" keldoran-render $bad
done

# Pictures for the encoder: each build's own screens, and grey, colour and
# 16-bit pictures of both landscape widths.
cp "$work/in/golden.dat" "$work/pictures/"
(cd "$work/pictures" && "$before/keldoran-render" -o screen.png golden.dat &&
  "$before/keldoran-render" --aspect 4:3 -o tall.png golden.dat && rm golden.dat)
python3 - "$work/pictures" <<'EOF'
import struct, sys, zlib
def png(path, width, height, colour, depth, pixel):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
folder = sys.argv[1]
png(f"{folder}/grey100.png", 100, 200, 0, 8, lambda x, y: bytes([(x * 3 + y) % 256]))
png(f"{folder}/pairs-equal.png", 200, 50, 0, 8, lambda x, y: bytes([(x // 2 + y) % 256]))
png(f"{folder}/pairs-unequal.png", 200, 50, 0, 8, lambda x, y: bytes([(x * 5 + y) % 256]))
png(f"{folder}/grey16.png", 100, 30, 0, 16, lambda x, y: struct.pack(">H", x * 600 + y))
png(f"{folder}/rgb.png", 100, 40, 2, 8, lambda x, y: bytes([x * 2, y * 6, (x + y) % 256]))
png(f"{folder}/rgba.png", 100, 40, 6, 8, lambda x, y: bytes([x, y, 7, x + y]))
png(f"{folder}/wrong-width.png", 150, 10, 0, 8, lambda x, y: bytes([x]))
with open(f"{folder}/not-a-picture.png", "wb") as out:
    out.write(b"not a picture\n")
EOF
for picture in "$work"/pictures/*.png; do
  name=$(basename "$picture")
  for options in "" "--pairs mean" "--pairs left" "--range 32:159" "--index" "--layout commas" \
    "--layout lines" "--layout quoted -v"; do
    # shellcheck disable=SC2086 # the options are words
    same "$name $options" keldoran-encode $options -o out.dat "$picture"
  done
done
same "encode missing picture" keldoran-encode -o out.dat "$work/missing.png"
same "encode onto itself" keldoran-encode -o "$work/pictures/grey100.png" "$work/pictures/grey100.png"
same "encode unwritable" keldoran-encode -o /proc/out.dat "$work/pictures/grey100.png"
for bad in "" "--pairs some x.png" "--range 9:1 x.png" "--index --range 1:2 x.png" "--layout tabs x.png" \
  "a.png b.png" "--bogus"; do
  # shellcheck disable=SC2086 # the options are words
  same "encode usage $bad" keldoran-encode $bad
done

echo "$compared runs compared on ${#inputs[@]} landscapes; $differing differ"
[ "$differing" = 0 ]
