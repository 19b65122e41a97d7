#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programs/encode/picture_source.hpp"
#include "programs/encode/sample_mapping.hpp"

namespace keldoran {

// A whole picture in memory, for the steps that need all of it first.
struct HeldPicture {
  PictureSize shape;
  std::vector<std::uint16_t> levels;

  // Hands every row to `sink`, as a reader would.
  void replay(RowSink& sink) const;
};

// Keeps the rows handed to it, up to a bound on the pixels so that memory
// stays small whatever a file claims. With `widen`, levels are spread over
// 0..65535 as they come (8-bit v as 257v), so resampling keeps 16 bits.
class HeldPictureSink : public RowSink {
 public:
  HeldPictureSink(std::string picture_name, bool widen) : name_(std::move(picture_name)), widen_(widen) {}
  void begin(const PictureSize& shape) override;
  void row(int y, const std::uint16_t* levels) override;
  HeldPicture take() { return std::move(picture_); }

 private:
  std::string name_;
  bool widen_;
  std::uint32_t file_full_level_ = 255;
  HeldPicture picture_;
};

// The picture resampled to `columns` (200 or 100) across, with the rows that
// keep its shape on a 4:3 screen, where a pixel is 6/5 as tall as wide: a
// picture W by H becomes round(500 H / 3 W) rows at either width. Shrinking
// averages areas; enlarging interpolates linearly. Refuses a result of more
// rows than a landscape holds.
HeldPicture fitted_to_screen(const HeldPicture& picture, int columns, const std::string& picture_name);

// The picture's own darkest and brightest levels, with `clip_percent` of
// its pixels at either end left out.
LevelMap own_range(const HeldPicture& picture, double clip_percent, Band band);

}  // namespace keldoran
