#!/usr/bin/env bash
# Installs, on Debian 12, everything the build, the tests and the window
# tests need.
set -euo pipefail
exec "$(dirname "$0")/ensure-packages.sh" \
  cmake g++ make pkg-config ca-certificates \
  libpng-dev libtiff-dev libstb-dev libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev \
  libx11-dev libxrender-dev libwayland-dev xvfb xauth xdotool x11-apps x11-utils x11-xserver-utils \
  xserver-xephyr weston openbox \
  clang-14 libclang-rt-14-dev clang-tidy-14 shellcheck \
  dpkg-dev lintian man-db file \
  desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin bash-completion zsh \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 zip unzip python3
