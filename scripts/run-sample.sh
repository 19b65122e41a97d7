#!/usr/bin/env bash
# Builds keldoran and shows the sample landscape full screen; any key ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-sample.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): run it on a desktop" >&2
  exit 1
fi
# What the viewer needs to build (the whole tree is configured, the encoder's
# libraries too); installed only when something is missing.
scripts/ensure-packages.sh cmake g++ make pkg-config libsdl2-dev libwayland-dev libx11-dev libxrender-dev libpng-dev \
  libtiff-dev libstb-dev
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKELDORAN_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target keldoran >/dev/null
cd examples
exec ../build/release/bin/keldoran
