#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: shellcheck
# on every script, the normal build and its suite, the Debian package
# (installed, checked, purged), the web page in headless Chromium, the
# Windows edition under Wine, warning-free builds with GCC and Clang in
# Release and Debug, clang-tidy's check that declarations and definitions
# name their parameters alike, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of each fuzzer (FUZZ_SECONDS,
# default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

shellcheck scripts/*.sh bench/*.sh devtools/*.sh tests/*.sh
echo "shellcheck: no findings"

cmake -S . -B build/check -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDORAN_WERROR=ON -DKELDORAN_BENCHMARKS=ON
cmake --build build/check -j"$jobs"
ctest --test-dir build/check --output-on-failure -j"$jobs"
scripts/test-package.sh
KELDORAN_WERROR=ON scripts/test-web.sh
KELDORAN_WERROR=ON scripts/test-windows.sh

# Users build with either compiler in either type; none of them may warn.
for compiler in g++ clang++-14; do
  for type in Release Debug; do
    dir=build/warnings-$compiler-$type
    CXX=$compiler cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=$type -DKELDORAN_WERROR=ON -DKELDORAN_BENCHMARKS=ON \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
    cmake --build "$dir" -j"$jobs" >/dev/null
    echo "built warning-free: $compiler $type"
  done
done

# A header and its definition name each parameter alike; a file clang-tidy
# cannot read fails the stage too.
run-clang-tidy-14 -p build/warnings-clang++-14-Debug -j"$jobs" -quiet \
  -checks='-*,readability-inconsistent-declaration-parameter-name' \
  "$PWD/(runtime|screen|viewer|headless|picture|cli|programs|devtools|tests|bench)/" >build/tidy.log 2>&1 ||
  { cat build/tidy.log; exit 1; }
if grep -q 'readability-inconsistent-declaration-parameter-name\]' build/tidy.log; then
  cat build/tidy.log
  exit 1
fi
echo "clang-tidy: parameter names agree"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKELDORAN_SANITIZE=ON -DKELDORAN_WERROR=ON
cmake --build build/sanitize -j"$jobs"
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --label-exclude hostile

scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
