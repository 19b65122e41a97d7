#!/usr/bin/env bash
# Builds keldoran and shows the sample landscape full screen; any key ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-sample.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): run it on a desktop" >&2
  exit 1
fi
# What the viewer needs to build; installed only when something is missing.
needed=(cmake g++ make pkg-config libsdl2-dev libwayland-dev libx11-dev libpng-dev)
missing=()
for package in "${needed[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
  echo "run-sample.sh: installing ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKELDORAN_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target keldoran >/dev/null
cd examples
exec ../build/release/bin/keldoran
