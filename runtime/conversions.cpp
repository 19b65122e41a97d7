/*
 * Holds the conversion helpers kept out of line, including the rounding reset that round_to_int
 * relies on.
 */
#include "runtime/conversions.hpp"

#include <cfenv>
#include <cmath>

#include "runtime/errors.hpp"

namespace keldoran {

void raise_overflow() { raise_error(error::overflow); }

Real floor_real(Real value) { return std::floor(value); }

void reset_real_arithmetic() { std::fesetround(FE_TONEAREST); }

}  // namespace keldoran
