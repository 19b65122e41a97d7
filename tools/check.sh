#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/check -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/check -j"$(nproc)"
ctest --test-dir build/check --output-on-failure -j"$(nproc)"
