#pragma once

#include <cstdint>

namespace keldoran {

// The program's counters, coordinates and pixel values are 16-bit signed and
// wrap on overflow, with no run-time error. C++20 defines the narrowing
// conversion as modular, so going through int is exact.
inline constexpr std::int16_t wrap16(int value) {
  return static_cast<std::int16_t>(value);
}

inline constexpr std::int16_t add16(std::int16_t a, std::int16_t b) {
  return wrap16(int{a} + int{b});
}

inline constexpr std::int16_t sub16(std::int16_t a, std::int16_t b) {
  return wrap16(int{a} - int{b});
}

}  // namespace keldoran
