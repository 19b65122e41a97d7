#pragma once

#include <cstdint>

#include "runtime/conversions.hpp"

namespace keldoran {

// Each landscape sample is a pair of equal pixels; the passes read the left
// one. The image spans columns 100..299.
inline constexpr std::int16_t pair_width = 2;
inline constexpr std::int16_t first_centre_column = 100;
inline constexpr std::int16_t last_centre_column = 298;

// The rounded means the passes replace a sample with. The divisors are
// single-precision reals and the quotients exact, so halves go to even.
inline std::int16_t four_neighbour_mean(std::int16_t sum) { return round_to_int(to_real(sum) / ShortReal{4.0f}); }
inline std::int16_t eight_neighbour_mean(std::int16_t sum) { return round_to_int(to_real(sum) / ShortReal{8.0f}); }

}  // namespace keldoran
