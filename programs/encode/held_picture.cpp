/*
 * Holds a whole picture in memory between its reader and the landscape builder, for resampling and
 * for finding its own range of levels. HeldPictureSink takes the reader's rows: begin checks the
 * size and makes room, then row puts each one in its place. The picture may then go through
 * fitted_to_screen before own_range measures it, so clipping counts resampled pixels when both are
 * asked for. Finally replay feeds the rows to another sink.
 */
#include "programs/encode/held_picture.hpp"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "cli/tool_main.hpp"

namespace keldoran {

namespace {

// 32 MB of 16-bit levels: a 3601 by 3601 height file and more.
constexpr std::uint64_t most_held_pixels = 1u << 24;

}  // namespace

void HeldPicture::replay(RowSink& sink) const {
  sink.begin(shape);
  const auto width = static_cast<std::size_t>(shape.width);
  for (int y = 0; y < shape.height; ++y) sink.row(y, levels.data() + static_cast<std::size_t>(y) * width);
}

void HeldPictureSink::begin(const PictureSize& shape) {
  // Multiplied in 64 bits, as the product of two int sides could overflow, and checked before the
  // resize, so a huge claimed size allocates nothing here. A 3601 by 3601 picture has 12967201
  // pixels, within the bound of 16777216.
  const std::uint64_t pixels = static_cast<std::uint64_t>(shape.width) * static_cast<std::uint64_t>(shape.height);
  if (pixels > most_held_pixels) {
    fail(name_ + " is " + std::to_string(shape.width) + " by " + std::to_string(shape.height) +
           " pixels; --fit and --auto-range take pictures of at most " + std::to_string(most_held_pixels) + " pixels");
  }
  picture_.shape = shape;
  file_full_level_ = shape.full_level;
  if (widen_) picture_.shape.full_level = 65535;
  picture_.levels.resize(pixels);
}

void HeldPictureSink::row(int y, const std::uint16_t* levels) {
  const auto width = static_cast<std::size_t>(picture_.shape.width);
  std::uint16_t* into = picture_.levels.data() + static_cast<std::size_t>(y) * width;
  if (!widen_) {
    std::copy(levels, levels + width, into);
    return;
  }
  // Half the divisor is added for rounding: with a full level of 255, 128 becomes (8388480 + 127)
  // / 255 = 32896. The largest sum, 65535 * 65535 + 32767, still fits in 32 bits.
  const std::uint32_t full = file_full_level_;
  for (std::size_t x = 0; x < width; ++x) {
    into[x] = static_cast<std::uint16_t>((static_cast<std::uint32_t>(levels[x]) * 65535 + full / 2) / full);
  }
}

HeldPicture fitted_to_screen(const HeldPicture& picture, int columns, const std::string& picture_name) {
  const PictureSize& in = picture.shape;
  // A 640 by 480 picture gives 240000 / 1920 = 125 rows; a 10000 by 10 one rounds to 0 and is
  // raised to a single row.
  const double exact_rows = 500.0 * in.height / (3.0 * in.width);
  const long rows = std::max(1L, std::lround(exact_rows));
  if (rows > most_landscape_rows) {
    fail(picture_name + " is " + std::to_string(in.width) + " by " + std::to_string(in.height) +
           " pixels; keeping its shape would take " + std::to_string(rows) + " rows, more than the " +
           std::to_string(most_landscape_rows) + " a landscape holds");
  }
  HeldPicture out;
  out.shape = PictureSize{columns, static_cast<int>(rows), in.full_level};
  out.levels.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  // Levels are linear: no colour space is applied, and the filter is chosen
  // for each direction by whether it shrinks.
  const stbir_filter across = columns < in.width ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
  const stbir_filter down = rows < in.height ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
  int done = stbir_resize(picture.levels.data(), in.width, in.height, 0, out.levels.data(), columns,
                          static_cast<int>(rows), 0, STBIR_TYPE_UINT16, 1, STBIR_ALPHA_CHANNEL_NONE, 0,
                          STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, across, down, STBIR_COLORSPACE_LINEAR, nullptr);
  if (done == 0) throw std::bad_alloc{};
  return out;
}

LevelMap own_range(const HeldPicture& picture, double clip_percent, Band band) {
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(picture.shape.full_level) + 1);
  for (std::uint16_t level : picture.levels) ++counts[level];
  const std::uint64_t pixels = picture.levels.size();
  // 1000 pixels at 1 percent leave out 10 at each end, so the levels at ranks 10 and 989 are
  // looked up.
  const auto left_out = static_cast<std::uint64_t>(std::floor(static_cast<double>(pixels) * clip_percent / 100.0));
  auto level_at_rank = [&](std::uint64_t rank) {
    std::uint64_t seen = 0;
    for (std::size_t level = 0; level < counts.size(); ++level) {
      seen += counts[level];
      // The first level whose running count passes the rank holds that pixel: counts of 3, 0, 5
      // put rank 2 at level 0 and rank 3 at level 2.
      if (seen > rank) return static_cast<std::uint32_t>(level);
    }
    return picture.shape.full_level;
  };
  LevelMap map;
  map.band = band;
  map.own_range = true;
  map.darkest = level_at_rank(left_out);
  map.brightest = level_at_rank(pixels - 1 - left_out);
  return map;
}

}  // namespace keldoran
