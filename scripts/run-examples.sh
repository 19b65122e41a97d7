#!/usr/bin/env bash
# Runs every example of README.md (its ```sh blocks) and of the installed
# manual pages (the EXAMPLES sections), each block in a fresh empty folder,
# as the user nobody, against the installed programs. The viewer runs on an
# X server of its own; a key ends it once its caption is out, and an example
# whose viewer reports an error instead fails. Needs root (to become nobody)
# and Xvfb, xdotool and setpriv.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "run-examples: FAILED: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root to run the examples as nobody"
scratch=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
display=:$(head -n1 "$scratch/display")

# The blocks, one file each.
blocks=$scratch/blocks
mkdir "$blocks"
split_blocks() {
  local source=$1
  # shellcheck disable=SC2012 # the blocks are named 001, 002, ... by this script
  awk -v dir="$blocks" -v source="$source" -v n="$(ls "$blocks" | wc -l)" '
    /^```sh$/ { on = 1; n++; file = sprintf("%s/%03d", dir, n); print "# " source > file; next }
    /^```$/ { on = 0; next }
    on { print > file }'
}
split_blocks README.md <"$top/README.md"
for page in /usr/share/man/man1/keldoran*.1.gz; do
  zcat "$page" | awk '
    /^\.SH / { examples = ($2 == "EXAMPLES") }
    examples && /^\.EX/ { print "```sh"; next }
    examples && /^\.EE/ { print "```"; next }
    examples' | sed 's/\\-/-/g; s/\\e/\\/g' | split_blocks "${page##*/}"
done
# shellcheck disable=SC2012 # as above
count=$(ls "$blocks" | wc -l)
[ "$count" -ge 10 ] || fail "only $count example blocks found"

# The viewer as an example runs it, ended by a key once its caption is out.
cat >"$scratch/viewer.sh" <<'VIEWER'
keldoran() {
  local out status tries=0
  out=$(mktemp)
  command keldoran "$@" <&0 >"$out" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null && ! grep -q '  key!' "$out" && [ "$tries" -lt 100 ]; do
    sleep 0.2; tries=$((tries + 1))
  done
  while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 200 ]; do
    xdotool key space; sleep 0.2; tries=$((tries + 1))
  done
  status=0
  wait "$pid" || status=$?
  cat "$out"
  if ! grep -q '  key!' "$out"; then
    echo "keldoran $*: no caption: $(tr '\r\n' '  ' <"$out")" >&2
    status=1
  fi
  rm -f "$out"
  return "$status"
}
VIEWER

# A block that needs files first ("# needs: FILE...") runs where they all
# exist; the folder it starts in is empty, so a relative name never does.
needs_met() {
  local needs name
  needs=$(sed -n '2s/^# needs: //p' "$1")
  [ -n "$needs" ] || return 0
  for name in $needs; do
    [[ $name == /* && -e $name ]] || return 1
  done
}

failed=0
skipped=0
for block in "$blocks"/*; do
  if ! needs_met "$block"; then
    echo "run-examples: skipped, it needs $(sed -n '2s/^# needs: //p' "$block"): $(sed -n 3p "$block")"
    skipped=$((skipped + 1))
    continue
  fi
  folder=$scratch/run-${block##*/}
  mkdir "$folder"
  chown nobody:nogroup "$folder"
  # shellcheck disable=SC2016 # the inner shell expands them
  if ! (cd "$folder" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env -i PATH=/usr/bin:/bin HOME="$folder" DISPLAY="$display" LANG=C.UTF-8 \
      bash -euo pipefail -c '. "$1"; . "$2"' sh "$scratch/viewer.sh" "$block" >"$folder.log" 2>&1); then
    echo "run-examples: this example failed in an empty folder as nobody:" >&2
    sed 's/^/    /' "$block" >&2
    sed 's/^/  | /' "$folder.log" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "run-examples: $((count - skipped)) of $count example blocks ran, every one well"
