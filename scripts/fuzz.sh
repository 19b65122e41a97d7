#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes each for SECONDS
# (default 60); any finding fails the run and is left in build/fuzz/findings.
# Most of the time goes to short inputs, where the fuzzer is fast, on
# FUZZ_JOBS processes (default: up to 4); the last quarter, on one process,
# to inputs as long as the limits need: a field over the longest string, a
# full string storage, the row limit.
# Longer runs by hand: scripts/fuzz.sh 3600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(field_reader pair_decoder data_path loader_paths picture_reader)
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores < 4 ? cores : 4))}
short_len=2048
long_len=300000
long_seconds=$((seconds / 4 > 0 ? seconds / 4 : 1))
short_seconds=$((seconds - long_seconds > 0 ? seconds - long_seconds : 1))

scripts/ensure-packages.sh clang-14 libclang-rt-14-dev cmake make pkg-config libpng-dev libtiff-dev libstb-dev

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELDORAN_FUZZERS=ON -DKELDORAN_WERROR=ON -DKELDORAN_WITH_SDL=OFF -DKELDORAN_TESTS=OFF >/dev/null
cmake --build build/fuzz -j"$jobs" >/dev/null

seeds=build/fuzz/seeds
mkdir -p "$seeds" build/fuzz/findings
cp examples/keldoran.dat tests/data/golden.dat tests/fuzz/seeds/* "$seeds/"
if [ -d tests/fuzz/regressions ]; then cp tests/fuzz/regressions/* "$seeds/" 2>/dev/null || true; fi

# fuzz TARGET LOG SECONDS OPTION...: one libFuzzer run on the target's corpus.
fuzz() {
  local target=$1 log=build/fuzz/$2.log time=$3
  shift 3
  "build/fuzz/bin/fuzz_$target" -max_total_time="$time" -rss_limit_mb=1024 \
    -artifact_prefix="build/fuzz/findings/$target-" -print_final_stats=1 "$@" \
    "build/fuzz/corpus/$target" "$seeds" 2>"$log" ||
    { tail -n 40 "$log"; echo "fuzz_$target found a fault; see build/fuzz/findings" >&2; exit 1; }
  grep -E '^#[0-9]+' "$log" | tail -n 1 || true
}

for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target"
  echo "fuzzing $target: ${short_seconds}s on $jobs processes up to $short_len bytes, ${long_seconds}s up to $long_len"
  fuzz "$target" "$target-short" "$short_seconds" -max_len=$short_len -fork="$jobs"
  fuzz "$target" "$target-long" "$long_seconds" -max_len=$long_len
done
