#pragma once

#include <cstdio>
#include <string>

#include "screen/frame.hpp"
#include "picture/picture_shape.hpp"

namespace keldoran {

// zlib's levels: 0 stores, 9 packs hardest.
inline constexpr int fastest_compression = 0;
inline constexpr int best_compression = 9;
inline constexpr int default_compression = 1;

// Writes the frame as an 8-bit palette PNG with all 256 entries, laid out as
// `shape` says, every pixel still the exact index the screen holds. False,
// with `problem` set (the system's text when a write failed), when the file
// cannot be written.
bool write_indexed_png(std::FILE* file, const Frame& frame, const PictureShape& shape, int compression,
                       std::string& problem);

}  // namespace keldoran
