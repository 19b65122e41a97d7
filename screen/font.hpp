#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace keldoran {

inline constexpr std::size_t font_width = 8;
inline constexpr std::size_t font_height = 8;
inline constexpr int first_printable = 32;
inline constexpr int last_printable = 126;

// One byte per pixel row, the leftmost pixel in the high bit.
using Glyph = std::array<std::uint8_t, font_height>;

const Glyph& glyph_for(std::uint8_t byte);

}  // namespace keldoran
