#!/usr/bin/env bash
# Builds the Debian package keldoran_<version>_<arch>.deb at the top of the
# tree, from a fresh Release build with Debian's hardening flags.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/package

# A user's build never fails on a warning, so the one -Werror in Debian's
# flags goes too. CMake reads these only on a first configure.
# Each is had on its own line, so that a dpkg-buildflags that fails stops
# the build instead of leaving an unhardened package.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" | sed 's/ *-Werror=[^ ]*//g'; }
cppflags=$(flags CPPFLAGS)
cxxflags=$(flags CXXFLAGS)
ldflags=$(flags LDFLAGS)
if [ -z "$cxxflags" ] || [ -z "$ldflags" ]; then
  echo "package.sh: dpkg-buildflags gave no hardening flags" >&2
  exit 1
fi
export CXXFLAGS="$cppflags $cxxflags"
export LDFLAGS="$ldflags"
rm -rf "$build"
# Debian's policy wants shared libraries linked, never copies of them, so
# the package's keldoran-render is not the static build.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DKELDORAN_TESTS=OFF -DKELDORAN_WERROR=OFF -DKELDORAN_BENCHMARKS=OFF -DKELDORAN_FUZZERS=OFF \
  -DKELDORAN_STATIC_RENDER=OFF -DKELDORAN_ZSH_COMPLETION_DIR=share/zsh/vendor-completions
cmake --build "$build" -j"${JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB)

rm -f keldoran_*.deb
mv "$build"/keldoran_*.deb .
echo "Built $(ls "$PWD"/keldoran_*.deb)"
