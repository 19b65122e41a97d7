#!/usr/bin/env bash
# Builds keldoran and shows the sample landscape full screen; any key ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKELDORAN_TESTS=OFF
cmake --build build/release -j"$(nproc)" --target keldoran
cd examples
exec ../build/release/keldoran
