#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace keldoran {

inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr std::size_t palette_size = 256;

// One palette entry: 6-bit red, green and blue.
struct Rgb6 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

using Raster = std::array<std::uint8_t, std::size_t{screen_width} * screen_height>;
using Palette = std::array<Rgb6, palette_size>;

// What a display shows: the screen's pixels through its palette.
struct Frame {
  const Raster& pixels;
  const Palette& palette;
};

// A 6-bit component widened to 8 bits, so 63 is full brightness.
inline constexpr std::uint8_t widen_component(std::uint8_t value) {
  return static_cast<std::uint8_t>((value << 2) | (value >> 4));
}

// A palette entry as 0xRRGGBB, each component widened to 8 bits.
inline constexpr std::uint32_t packed_rgb(const Rgb6& entry) {
  return (std::uint32_t{widen_component(entry.red)} << 16) | (std::uint32_t{widen_component(entry.green)} << 8) |
         widen_component(entry.blue);
}

}  // namespace keldoran
