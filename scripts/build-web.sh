#!/usr/bin/env bash
# Builds the web page into build/web/: the unchanged viewer, screen and
# run-time core with the web entry point, compiled by Debian's Emscripten,
# beside the page, its worker and the sample landscape.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build/web
objects=$top/build/web-objects
cd "$top"

scripts/ensure-packages.sh emscripten node-acorn
# Emscripten's optimiser loads acorn from Debian's Node.js modules, which a
# node that is not Debian's does not look in.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

flags=(-std=c++20 -O2 -fexceptions -fno-math-errno -Wall -Wextra -Wpedantic -I"$top")
[ "${KELDORAN_WERROR:-OFF}" = ON ] && flags+=(-Werror)

# The desktop's display (screen/desktop/) has no place in a page.
sources=(runtime/*.cpp screen/*.cpp viewer/*.cpp programs/web/web_main.cpp)

mkdir -p "$objects" "$out"
export objects
# shellcheck disable=SC2016 # the inner shell expands them
printf '%s\n' "${sources[@]}" | xargs -P 4 -I{} sh -c '
  object="$objects/$(echo "{}" | tr / _).o"
  em++ "$@" -c "{}" -o "$object"' sh "${flags[@]}"

objects_list=()
for file in "${sources[@]}"; do objects_list+=("$objects/$(echo "$file" | tr / _).o"); done

# The page's only way in: run the program on keldoran.dat, then read the
# last frame and what it wrote to standard output.
em++ "${objects_list[@]}" -o "$out/keldoran.js" -O2 -fexceptions \
  -sMODULARIZE -sEXPORT_NAME=createKeldoran -sENVIRONMENT=worker \
  -sALLOW_MEMORY_GROWTH -sUSE_OFFSET_CONVERTER \
  -sEXPORTED_FUNCTIONS=_keldoran_run,_keldoran_frame,_keldoran_output,_keldoran_output_size \
  -sEXPORTED_RUNTIME_METHODS=FS

cp programs/web/index.html programs/web/page.css programs/web/page.js programs/web/worker.js programs/web/icon.png "$out/"
# The page's picture height comes from the one home of the 4:3 rule.
monitor_height=$(sed -n 's/^ *static constexpr int monitor_height = \([0-9][0-9]*\);$/\1/p' picture/picture_shape.hpp)
if [ -z "$monitor_height" ]; then
  echo "build-web.sh: no monitor_height in picture/picture_shape.hpp" >&2
  exit 1
fi
printf '%s\n' "// Made by scripts/build-web.sh from picture/picture_shape.hpp." \
  "// The 320x200 mode fills a 4:3 screen: each pixel is 6/5 as tall as wide." \
  "const pictureHeight = $monitor_height;" >"$out/picture-shape.js"
cp examples/keldoran.dat "$out/keldoran.dat"
echo "built $out"
