#pragma once

#include <cstdint>

#include "runtime/conversions.hpp"

namespace keldoran {

// The rounded means the passes replace a sample with. The divisors are
// single-precision reals and the quotients exact, so halves go to even.
inline std::int16_t four_neighbour_mean(std::int16_t sum) { return round_to_int(to_real(sum) / ShortReal{4.0f}); }
inline std::int16_t eight_neighbour_mean(std::int16_t sum) { return round_to_int(to_real(sum) / ShortReal{8.0f}); }

}  // namespace keldoran
