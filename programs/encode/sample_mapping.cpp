/*
 * Turns picture rows into landscape samples, 100 a row. begin() must come first: it checks the
 * shape, notes where the kept columns start and works out the sample of every possible level.
 * row() then only picks or combines pixels, looks the level up and appends the result, so rows
 * must arrive in order.
 */
#include "programs/encode/sample_mapping.hpp"

#include <algorithm>

#include "cli/tool_main.hpp"
#include "screen/frame.hpp"
#include "viewer/image_layout.hpp"

namespace keldoran {

namespace {

std::uint8_t mapped_sample(std::uint32_t level, const LevelMap& map) {
  if (map.as_stored) return static_cast<std::uint8_t>(level);
  const std::uint32_t darkest = map.darkest;
  const std::uint32_t brightest = map.brightest;
  // An empty range would divide by zero below, so it acts as a threshold: with both ends at 100,
  // level 100 gives the low end and 101 the high one.
  if (brightest <= darkest) return static_cast<std::uint8_t>(level > darkest ? map.band.high : map.band.low);
  level = std::clamp(level, darkest, brightest);
  auto span = static_cast<std::uint64_t>(map.band.high - map.band.low);
  std::uint64_t width = brightest - darkest;
  // Adding half the divisor rounds halves up. With levels 0..255 on the band 52..112, level 128
  // gives (2 * 60 * 128 + 255) / 510 = 30, so sample 82.
  std::uint64_t scaled = (2 * span * (level - darkest) + width) / (2 * width);
  return static_cast<std::uint8_t>(map.band.low + static_cast<int>(scaled));
}

}  // namespace

LandscapeBuilder::LandscapeBuilder(const LandscapeRules& rules, std::string picture_name)
    : rules_(rules), name_(std::move(picture_name)) {}

void LandscapeBuilder::begin(const PictureSize& shape) {
  if (shape.width != 100 && shape.width != 200 && shape.width != screen_width) {
    fail(name_ + " is " + std::to_string(shape.width) +
           " pixels wide; a landscape picture is 100 (a sample a column) or 200 (a pixel pair a sample) "
           "pixels wide, or 320 (a whole screen); --fit resamples any other");
  }
  if (shape.height > most_landscape_rows) {
    fail(name_ + " is " + std::to_string(shape.height) + " rows high; a landscape holds at most " +
           std::to_string(most_landscape_rows) + " rows; --fit resamples it");
  }
  if (shape.width == 100 && rules_.pairs_given) {
    fail(name_ + " is 100 pixels wide, a sample a column; --pairs is for pictures of pixel pairs, 200 or 320 wide");
  }
  shape_ = shape;
  first_column_ = shape.width == screen_width ? first_image_column : 0;
  LevelMap map = rules_.map;
  if (!map.own_range) {
    map.darkest = 0;
    map.brightest = shape.full_level;
  }
  // One entry for each level 0..full_level; row() does not check its levels against this size.
  sample_of_level_.resize(static_cast<std::size_t>(shape.full_level) + 1);
  for (std::uint32_t level = 0; level <= shape.full_level; ++level) sample_of_level_[level] = mapped_sample(level, map);
  samples_.clear();
  samples_.reserve(static_cast<std::size_t>(shape.height) * samples_per_row);
}

void LandscapeBuilder::row(int y, const std::uint16_t* levels) {
  const std::uint16_t* first = levels + first_column_;
  const std::size_t start = samples_.size();
  samples_.resize(start + samples_per_row);
  std::uint8_t* out = samples_.data() + start;
  const std::uint8_t* sample_of = sample_of_level_.data();
  if (shape_.width == samples_per_row) {
    for (int k = 0; k < samples_per_row; ++k) out[k] = sample_of[first[k]];
    return;
  }
  for (int k = 0; k < samples_per_row; ++k) {
    std::uint32_t left = first[2 * k];
    std::uint32_t right = first[2 * k + 1];
    std::uint32_t level = left;
    // Levels are averaged before they are mapped: 10 and 13 give (10 + 13 + 1) / 2 = 12.
    if (rules_.pairs == PairRule::mean) {
      level = (left + right + 1) / 2;
    } else if (rules_.pairs == PairRule::equal && left != right) {
      // Counted in the file's own columns: the pair k = 3 of a 320-wide screen is columns 106 and
      // 107.
      int column = first_column_ + 2 * k;
      fail(name_ + ": row " + std::to_string(y) + ", columns " + std::to_string(column) + " and " +
           std::to_string(column + 1) + " differ (levels " + std::to_string(left) + " and " +
           std::to_string(right) + "); each pixel pair is one sample: choose --pairs mean or --pairs left");
    }
    out[k] = sample_of[level];
  }
}

}  // namespace keldoran
