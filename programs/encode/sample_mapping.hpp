#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "programs/encode/picture_reader.hpp"

namespace keldoran {

// How one sample is made of a pixel pair of a 200-column picture.
enum class PairRule {
  equal,  // both pixels must have the same level
  mean,   // the mean of the two levels, halves rounded up
  left,   // the left pixel's level
};

// The palette band that black and white land on.
struct Band {
  int low = 0;
  int high = 255;
};

// The samples of every row, 100 a row: each sample's level mapped linearly
// from 0..full_level onto low..high, halves rounded up, so black gives low
// and white gives high whatever else the picture holds. Throws
// ToolFailure, naming `picture_name`, for the first unequal pair under
// PairRule::equal.
std::vector<std::uint8_t> landscape_samples(const Picture& picture, PairRule pairs, Band band,
                                            std::string_view picture_name);

}  // namespace keldoran
