#pragma once

#include <cstdint>

namespace keldoran {

// Where a landscape lies on the screen: each row of 100 samples drawn as
// pairs of equal pixels in columns 100..299, one landscape row per screen
// row from the top. The passes read the left pixel of each pair.
inline constexpr std::int16_t samples_per_row = 100;
inline constexpr std::int16_t pair_width = 2;
inline constexpr std::int16_t first_image_column = 100;
inline constexpr std::int16_t last_image_column = first_image_column + samples_per_row * pair_width - 1;
// The left pixel of the last pair.
inline constexpr std::int16_t last_pair_column = last_image_column - 1;

// Where the last sample's pair begins in a record's text, counted from 1.
inline constexpr std::int16_t last_sample_position = 2 * samples_per_row - 1;

// The left pixel of sample k (0..99).
inline constexpr int sample_column(int k) { return first_image_column + pair_width * k; }

}  // namespace keldoran
