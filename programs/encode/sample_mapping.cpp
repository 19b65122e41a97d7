#include "programs/encode/sample_mapping.hpp"

#include <string>

#include "cli/tool_main.hpp"
#include "viewer/image_layout.hpp"

namespace keldoran {

namespace {

std::uint32_t pair_level(const Picture& picture, int row, int sample, PairRule pairs, std::string_view picture_name) {
  if (picture.width == samples_per_row) return picture.level(row, sample);
  std::uint32_t left = picture.level(row, 2 * sample);
  std::uint32_t right = picture.level(row, 2 * sample + 1);
  switch (pairs) {
    case PairRule::left:
      return left;
    case PairRule::mean:
      return (left + right + 1) / 2;
    case PairRule::equal:
      break;
  }
  if (left != right) {
    int column = picture.first_column + 2 * sample;
    fail(std::string(picture_name) + ": row " + std::to_string(row) + ", columns " + std::to_string(column) +
           " and " + std::to_string(column + 1) + " differ (levels " + std::to_string(left) + " and " +
           std::to_string(right) + "); each pixel pair is one sample: choose --pairs mean or --pairs left");
  }
  return left;
}

std::uint8_t band_sample(std::uint32_t level, std::uint32_t full_level, Band band) {
  auto span = static_cast<std::uint64_t>(band.high - band.low);
  std::uint64_t scaled = (2 * span * level + full_level) / (2 * static_cast<std::uint64_t>(full_level));
  return static_cast<std::uint8_t>(band.low + static_cast<int>(scaled));
}

}  // namespace

std::vector<std::uint8_t> landscape_samples(const Picture& picture, PairRule pairs, Band band,
                                            std::string_view picture_name) {
  std::vector<std::uint8_t> samples;
  samples.reserve(static_cast<std::size_t>(picture.height) * samples_per_row);
  for (int row = 0; row < picture.height; ++row) {
    for (int sample = 0; sample < samples_per_row; ++sample) {
      samples.push_back(band_sample(pair_level(picture, row, sample, pairs, picture_name), picture.full_level, band));
    }
  }
  return samples;
}

}  // namespace keldoran
