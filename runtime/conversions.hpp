#pragma once

#include <cstdint>

namespace keldoran {

// Reals keep a 64-bit significand in every intermediate result, as the
// original's arithmetic did; long double is that format on x86.
using Real = long double;

// The real constants the viewer divides by are single-precision values.
using ShortReal = float;

inline Real to_real(std::int16_t value) { return static_cast<Real>(value); }

[[noreturn]] void raise_overflow();

// Nearest integer, ties to even; error 6 "Overflow" outside -32768..32767.
// It rounds in the current mode, which the run time keeps at nearest; NaN and
// values beyond long long come back as its minimum, out of range too. Inline,
// as one instruction, because the loader converts every sample.
inline std::int16_t round_to_int(Real value) {
  long long nearest = __builtin_llrintl(value);
  if (nearest < -32768 || nearest > 32767) raise_overflow();
  return static_cast<std::int16_t>(nearest);
}

// Largest integral real not above the value.
Real floor_real(Real value);

// Puts rounding back to nearest, which every conversion here assumes.
void reset_real_arithmetic();

}  // namespace keldoran
