#!/usr/bin/env bash
# Builds the Windows edition (scripts/build-windows.sh) and tests it under
# Wine on X servers of the tests' own, against the programs built for this
# machine: keldoran-render.exe's pictures and lines, keldoran.exe's screen,
# its exit on a key and its report of a missing landscape.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}
wine=/usr/lib/wine/wine64

# Wine and the X servers, and what this machine's build and its tests need.
scripts/install-deps.sh

scripts/build-windows.sh

# The tests run the programs as a user gets them: from the unpacked zip,
# which must hold them, the sample and the README, and nothing that needs a
# DLL beyond Windows' own.
unpacked=$top/build/windows-unpacked
rm -rf "$unpacked"
unzip -q build/windows/keldoran-windows.zip -d "$unpacked"
for file in keldoran.exe keldoran-render.exe keldoran-encode.exe keldoran.dat README.txt; do
  [ -f "$unpacked/keldoran/$file" ] || { echo "the zip holds no keldoran/$file" >&2; exit 1; }
done
system_dlls='^(advapi32|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|setupapi|shell32|user32|version|winmm)\.dll$'
for program in "$unpacked"/keldoran/*.exe; do
  x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | while read -r dll; do
    [[ $dll =~ $system_dlls ]] || { echo "$(basename "$program") needs $dll" >&2; exit 1; }
  done
done

# A prefix of its own for each run, made once before any test: Wine's first
# start in a new prefix takes seconds, every later one a fraction of that.
export WINEPREFIX=$top/build/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: none of the programs need them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A server left from an earlier run would outlive its prefix.
[ -d "$WINEPREFIX" ] && { /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; }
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
  -DKELDORAN_WINDOWS_FOLDER="$unpacked/keldoran" -DKELDORAN_WINE_PREFIX="$WINEPREFIX" \
  ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
cmake --build "$build" -j"$jobs" --target keldoran keldoran-render keldoran-encode keldoran_windows_tests >/dev/null
ctest --test-dir "$build" -L windows --output-on-failure -j"$jobs"
