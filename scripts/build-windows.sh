#!/usr/bin/env bash
# Builds the Windows edition into build/windows/: zlib, libpng and SDL2
# cross-compiled with mingw-w64 from Debian's own source packages (kept in
# build/windows-libs/, so a second run reuses them) with libtiff and stb's
# resizer for the encoder, then keldoran.exe, keldoran-render.exe and
# keldoran-encode.exe linked statically, and the folder a user unpacks
# (build/windows/keldoran/) with its zip beside it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
libs=$top/build/windows-libs
objects=$top/build/windows-objects
out=$top/build/windows
host=x86_64-w64-mingw32
jobs=${JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}
cd "$top"

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

scripts/ensure-packages.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev zip cmake make

# The source packages come from the machine's own Debian mirror: its binary
# entries, repeated as source entries. The security archive serves no
# sources there, so its entries are left out.
source_lists_ready() { apt-get source --print-uris -qq zlib >/dev/null 2>&1; }
add_source_entries() {
  local list=/etc/apt/sources.list.d/debian.sources
  local ours=/etc/apt/sources.list.d/keldoran-sources.sources
  if [ -f "$list" ]; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" } !/security/' "$list" | sed 's/^Types:.*/Types: deb-src/' |
      as_root tee "$ours" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    sed -n '/security/d; s/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list | as_root tee /etc/apt/sources.list.d/keldoran-sources.list >/dev/null
  fi
  as_root apt-get update -qq
}

# Unpacks one source package into build/windows-libs/src/ once.
unpack() {
  local package=$1
  mkdir -p "$libs/src"
  local found
  found=$(find "$libs/src" -mindepth 1 -maxdepth 1 -type d -name "$2-*" | head -n 1)
  if [ -z "$found" ]; then
    source_lists_ready || add_source_entries
    (cd "$libs/src" && apt-get source -qq "$package" >/dev/null 2>&1) ||
      { echo "apt-get source $package failed" >&2; exit 1; }
    found=$(find "$libs/src" -mindepth 1 -maxdepth 1 -type d -name "$2-*" | head -n 1)
  fi
  echo "$found"
}

toolchain=$top/cmake/mingw-w64.cmake
prefix=$libs/prefix
export KELDORAN_WINDOWS_PREFIX=$prefix
cross_cmake=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix")

# Configures, builds and installs one CMake project into the prefix:
# cross_build BUILD-FOLDER NAME SOURCE [CMAKE-OPTION...]
cross_build() {
  local build=$libs/$1 name=$2 src=$3
  shift 3
  cmake -S "$src" -B "$build" "${cross_cmake[@]}" "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  cmake --install "$build" >/dev/null
  echo "built $name"
}

build_zlib() {
  [ -f "$prefix/lib/libz.a" ] && return
  local src
  src=$(unpack zlib zlib)
  # Debian's source leaves out zlib's own Windows makefiles: the library's
  # sources are compiled as they are.
  rm -rf "$libs/zlib-build"
  mkdir -p "$libs/zlib-build" "$prefix/lib" "$prefix/include"
  local file
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    $host-gcc-posix -O2 -c "$src/$file.c" -o "$libs/zlib-build/$file.o" &
  done
  wait
  $host-ar rcs "$prefix/lib/libz.a" "$libs/zlib-build"/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  echo "built zlib"
}

build_libpng() {
  [ -f "$prefix/lib/libpng16.a" ] && return
  local src
  src=$(unpack libpng1.6 libpng1.6)
  cross_build libpng-build libpng "$src" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
}

build_sdl2() {
  [ -f "$prefix/lib/libSDL2.a" ] && return
  local src
  src=$(unpack libsdl2 libsdl2)
  cross_build sdl2-build SDL2 "$src" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
}

# Only the codecs libtiff has of its own, and zlib's deflate; its files are
# the C library's descriptors, as on other systems, not system handles.
build_libtiff() {
  [ -f "$prefix/lib/libtiff.a" ] && return
  local src
  src=$(unpack tiff tiff)
  cross_build tiff-build libtiff "$src" -DBUILD_SHARED_LIBS=OFF \
    -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF -Dwin32-io=OFF \
    -Dzlib=ON -Dlibdeflate=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
}

# The encoder uses stb's resizer alone: its implementation, compiled once.
build_stb() {
  [ -f "$prefix/lib/libstb.a" ] && return
  local src
  src=$(unpack libstb libstb)
  mkdir -p "$libs/stb-build" "$prefix/include/stb" "$prefix/lib/pkgconfig"
  cp "$src/stb_image_resize.h" "$prefix/include/stb/"
  printf '#define STB_IMAGE_RESIZE_IMPLEMENTATION\n#include "stb_image_resize.h"\n' > "$libs/stb-build/stb_image_resize.c"
  $host-gcc-posix -O2 -I"$prefix/include/stb" -c "$libs/stb-build/stb_image_resize.c" -o "$libs/stb-build/stb_image_resize.o"
  $host-ar rcs "$prefix/lib/libstb.a" "$libs/stb-build/stb_image_resize.o"
  # shellcheck disable=SC2016 # ${prefix} is pkg-config's, not the shell's
  printf 'prefix=%s\nName: stb\nDescription: stb image resizer\nVersion: 0.0\nLibs: -L${prefix}/lib -lstb\nCflags: -I${prefix}/include/stb\n' \
    "$prefix" > "$prefix/lib/pkgconfig/stb.pc"
  echo "built stb"
}

build_zlib
build_libpng
build_sdl2
build_libtiff
build_stb
# pkg-config looks at the cross-built libraries only.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig

# The programs, with the tests left out (a static libtiff leaves its zlib to
# the program's link): they run on this machine, and test
# the Windows programs from the outside (scripts/test-windows.sh).
cmake -S "$top" -B "$objects" "${cross_cmake[@]}" -DCMAKE_INSTALL_PREFIX="$out/install" \
  -DKELDORAN_TESTS=OFF -DKELDORAN_WERROR="${KELDORAN_WERROR:-OFF}" \
  -DCMAKE_CXX_STANDARD_LIBRARIES="$prefix/lib/libz.a" \
  ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
programs=(keldoran keldoran-render keldoran-encode)
cmake --build "$objects" -j"$jobs" --target "${programs[@]}"

folder=$out/keldoran
rm -rf "$folder" "$out/keldoran-windows.zip"
mkdir -p "$folder"
for program in "${programs[@]}"; do
  $host-strip -o "$folder/$program.exe" "$objects/bin/$program.exe"
done
cp examples/keldoran.dat "$folder/keldoran.dat"
# Notepad and every other Windows program read CR LF line ends.
crlf() { sed 's/\r*$/\r/' "$1" > "$2"; }
crlf packaging/windows-readme.txt "$folder/README.txt"
# The licences of what is linked in, from the sources it was built from.
mkdir -p "$folder/licenses"
crlf LICENSE "$folder/licenses/KELDORAN.txt"
crlf "$(unpack zlib zlib)/LICENSE" "$folder/licenses/zlib.txt"
crlf "$(unpack libpng1.6 libpng1.6)/LICENSE" "$folder/licenses/libpng.txt"
crlf "$(unpack libsdl2 libsdl2)/LICENSE.txt" "$folder/licenses/SDL2.txt"
crlf "$(unpack tiff tiff)/LICENSE.md" "$folder/licenses/libtiff.txt"
crlf "$(unpack libstb libstb)/LICENSE" "$folder/licenses/stb.txt"
(cd "$out" && zip -q -r -X keldoran-windows.zip keldoran)
echo "built $folder and $out/keldoran-windows.zip"
