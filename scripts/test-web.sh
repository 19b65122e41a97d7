#!/usr/bin/env bash
# The web page in headless Chromium: builds the page and keldoran-render,
# then checks every fixture's screen in the page against keldoran-render's;
# and serve-web.sh's answer to a taken port.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/ensure-packages.sh emscripten node-acorn
scripts/ensure-node.sh
# keldoran-render, built for this machine, draws the screens the page must match.
scripts/ensure-packages.sh cmake g++ make pkg-config libpng-dev libtiff-dev libstb-dev

scripts/build-web.sh
native=build/web-native
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DKELDORAN_TESTS=OFF -DKELDORAN_WITH_SDL=OFF >/dev/null
cmake --build "$native" -j4 --target keldoran-render >/dev/null

(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
KELDORAN_RENDER=$top/$native/bin/keldoran-render node --test tests/web/page.test.mjs tests/web/serve.test.mjs
