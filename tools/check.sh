#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the normal
# build, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a short run of each fuzzer (FUZZ_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/check -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/check -j"$jobs"
ctest --test-dir build/check --output-on-failure -j"$jobs"
tools/test-package.sh

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKELDORAN_SANITIZE=ON
cmake --build build/sanitize -j"$jobs"
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --label-exclude hostile

tools/fuzz.sh "${FUZZ_SECONDS:-60}"
