#pragma once

#include <cstdint>
#include <string>

namespace keldoran {

// What a pixel's level is: its grey level (luminance for colour), or the
// value stored in the file, a palette index or an 8-bit grey.
enum class LevelSource { grey, index };

// A picture's size and the level of its white. Every reader hands over
// levels 0..full_level, one a pixel.
struct PictureSize {
  int width = 0;
  int height = 0;
  std::uint32_t full_level = 255;
};

// Where a reader's rows go, top to bottom, one call a row. begin() sees
// the shape before any pixel is read and may refuse it.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void begin(const PictureSize& shape) = 0;
  virtual void row(int y, const std::uint16_t* levels) = 0;
};

// Reads PICTURE (a path, or "-" for standard input) and hands its rows to
// `sink`. PNG, TIFF and PGM/PPM are known by their first bytes, an SRTM
// height file by its name ending in .hgt. Colour counts as its luma
// (299 R + 587 G + 114 B) / 1000, halves rounded up; alpha is ignored.
// Elevations (floating-point or signed samples) are spread over 0..65535
// from their lowest to their highest, NaN and the no-data value at 0.
// Fails, naming the file, for one that cannot be read.
void read_picture(const std::string& path, LevelSource source, RowSink& sink);

}  // namespace keldoran
