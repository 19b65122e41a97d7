#pragma once

#include <cstdio>
#include <string>

#include "screen/frame.hpp"

namespace keldoran {

// Writes the frame as an 8-bit palette PNG with all 256 entries, each pixel
// drawn `scale` x `scale` and still the exact index the screen holds. False,
// with `problem` set, when the file cannot be written.
bool write_indexed_png(std::FILE* file, const Frame& frame, int scale, std::string& problem);

}  // namespace keldoran
