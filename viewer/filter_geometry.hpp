#pragma once

#include <cstdint>

namespace keldoran {

// Each landscape sample is a pair of equal pixels; the passes read the left
// one. The image spans columns 100..299.
inline constexpr std::int16_t pair_width = 2;
inline constexpr std::int16_t first_centre_column = 100;
inline constexpr std::int16_t last_centre_column = 298;

}  // namespace keldoran
