#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace keldoran::testing {

// An 8-bit palette PNG as it is stored: its palette and its raw indexes.
struct IndexedPng {
  bool valid = false;
  std::string problem;
  int width = 0;
  int height = 0;
  int colour_type = -1;
  int bit_depth = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> indexes;
};

IndexedPng read_indexed_png(const std::string& path);

// The same picture, however compressed: both readable, the same size,
// palette and indexes.
bool same_picture(const IndexedPng& a, const IndexedPng& b);

}  // namespace keldoran::testing
