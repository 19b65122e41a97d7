#!/usr/bin/env bash
# The web page in headless Chromium: builds the page and keldoran-render,
# then checks every fixture's screen in the page against keldoran-render's;
# and serve-web.sh's answer to a taken port.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
if ! command -v em++ >/dev/null || ! command -v chromium >/dev/null || [ ! -d /usr/share/nodejs/acorn ] ||
  ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    emscripten node-acorn chromium nodejs npm >/dev/null
fi

scripts/build-web.sh
native=build/web-native
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DKELDORAN_TESTS=OFF -DKELDORAN_WITH_SDL=OFF >/dev/null
cmake --build "$native" -j4 --target keldoran-render >/dev/null

(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
KELDORAN_RENDER=$top/$native/bin/keldoran-render node --test tests/web/page.test.mjs tests/web/serve.test.mjs
