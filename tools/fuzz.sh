#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 60); any finding fails the run and is left in build/fuzz/findings.
# Longer runs by hand: tools/fuzz.sh 3600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELDORAN_FUZZERS=ON -DKELDORAN_WERROR=ON -DKELDORAN_WITH_SDL=OFF -DKELDORAN_TESTS=OFF >/dev/null
cmake --build build/fuzz -j"$(nproc)" >/dev/null

seeds=build/fuzz/seeds
mkdir -p "$seeds" build/fuzz/findings
cp examples/keldoran.dat tests/data/golden.dat tests/fuzz/seeds/* "$seeds/"
[ -d tests/fuzz/regressions ] && cp tests/fuzz/regressions/* "$seeds/" 2>/dev/null || true

for target in field_reader pair_decoder data_path loader_paths; do
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "fuzzing $target for ${seconds}s"
  build/fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=1024 \
    -artifact_prefix=build/fuzz/findings/$target- -print_final_stats=1 "$corpus" "$seeds" 2>build/fuzz/$target.log ||
    { tail -n 40 build/fuzz/$target.log; echo "fuzz_$target found a fault; see build/fuzz/findings" >&2; exit 1; }
  grep -E 'stat::number_of_executed_units|Done' build/fuzz/$target.log | tail -n 1
done
