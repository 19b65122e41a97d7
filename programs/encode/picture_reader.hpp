#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keldoran {

// What a pixel's level is: its grey level (luminance for colour), or the
// value stored in the file, a palette index or an 8-bit grey.
enum class LevelSource { grey, index };

// The landscape columns of a picture, each pixel made one level.
struct Picture {
  // 100 (a sample a column) or 200 (a pixel pair a sample).
  int width = 0;
  int height = 0;
  // Where the kept columns start in the file: 100 for a whole 320-column
  // screen, 0 otherwise; messages name the file's own columns.
  int first_column = 0;
  // The level of white: 65535 for 16-bit pictures, 255 otherwise.
  std::uint32_t full_level = 255;
  std::vector<std::uint16_t> levels;

  std::uint16_t level(int row, int column) const {
    return levels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)];
  }
};

inline constexpr int most_landscape_rows = 32767;

// Reads a PNG 100, 200 or 320 pixels wide and 1..32767 rows high.
// Alpha is ignored: the stored colour is the data. A colour pixel's level
// is its luma (299 R + 587 G + 114 B) / 1000, halves rounded up.
// Throws ToolFailure for a file that cannot be read or has a shape or
// kind the landscape cannot take.
Picture read_picture(const std::string& path, LevelSource source);

}  // namespace keldoran
