#!/usr/bin/env bash
# Builds the Debian package keldoran_<version>_<arch>.deb at the top of the
# tree, from a fresh Release build with Debian's hardening flags.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/package

# A user's build never fails on a warning, so the one -Werror in Debian's
# flags goes too. CMake reads these only on a first configure.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" | sed 's/ *-Werror=[^ ]*//g'; }
export CXXFLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)"
export LDFLAGS="$(flags LDFLAGS)"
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
