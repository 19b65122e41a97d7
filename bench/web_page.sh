#!/usr/bin/env bash
# The web page's figures (see web_page.mjs): builds the page, installs the
# test folder's packages, then measures in headless Chromium.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-node.sh"
"$top/scripts/build-web.sh" >/dev/null
(cd "$top/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
node "$top/bench/web_page.mjs"
