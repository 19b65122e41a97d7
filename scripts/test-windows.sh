#!/usr/bin/env bash
# Builds the Windows edition (scripts/build-windows.sh) and tests it under
# Wine on X servers of the tests' own, against the programs built for this
# machine: keldoran-render.exe's pictures and lines, keldoran.exe's screen,
# its exit on a key and its report of a missing landscape.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${JOBS:-8}
wine=/usr/lib/wine/wine64

if [ ! -x "$wine" ]; then
  as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine64 >/dev/null
fi

scripts/build-windows.sh

# A prefix of its own for each run, made once before any test: Wine's first
# start in a new prefix takes seconds, every later one a fraction of that.
export WINEPREFIX=$top/build/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: none of the programs need them.
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
started=$(date +%s)
env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
# One server for every test of the run, kept until the end.
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
echo "Wine prefix ready in $(($(date +%s) - started)) s"

build=$top/build/windows-tests
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDORAN_WERROR="${KELDORAN_WERROR:-OFF}" \
  -DKELDORAN_WINDOWS_FOLDER="$top/build/windows/keldoran" -DKELDORAN_WINE_PREFIX="$WINEPREFIX" \
  ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
cmake --build "$build" -j"$jobs" --target keldoran keldoran-render keldoran-encode keldoran_windows_tests >/dev/null
ctest --test-dir "$build" -L windows --output-on-failure -j"$jobs"
