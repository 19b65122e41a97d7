#include "runtime/conversions.hpp"

#include <cfenv>
#include <cmath>

#include "runtime/errors.hpp"

namespace keldoran {

std::int16_t round_to_int(Real value) {
  if (!(value >= -32768.5L && value <= 32767.5L)) raise_error(error::overflow);
  Real below = std::floor(value);
  Real fraction = value - below;
  Real nearest = below;
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(below, 2.0L) != 0)) nearest = below + 1;
  if (nearest < -32768.0L || nearest > 32767.0L) raise_error(error::overflow);
  return static_cast<std::int16_t>(nearest);
}

Real floor_real(Real value) { return std::floor(value); }

void reset_real_arithmetic() { std::fesetround(FE_TONEAREST); }

}  // namespace keldoran
