#!/usr/bin/env bash
# The page's tests and benchmark run in Debian's Chromium through node and
# npm. A node and npm of the user's own are used as they are; Debian's are
# installed only when either is missing.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
"$scripts/ensure-packages.sh" chromium
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  "$scripts/ensure-packages.sh" nodejs npm
fi
