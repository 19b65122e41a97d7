#include "screen/default_palette.hpp"

namespace keldoran {

namespace {

constexpr Palette build_default_palette() {
  Palette palette{};
  // Blue, green and red bits, with bright versions of each from 8 on; 6 is
  // brown rather than dark yellow.
  for (int i = 0; i < 16; ++i) {
    auto level = [&](int bit) {
      int base = (i & bit) ? 42 : 0;
      return static_cast<std::uint8_t>(i >= 8 ? base + 21 : base);
    };
    palette[i] = Rgb6{level(4), level(2), level(1)};
  }
  palette[6].green = 21;
  for (int i = 0; i < 16; ++i) {
    auto grey = static_cast<std::uint8_t>(i * 63 / 15);
    palette[16 + i] = Rgb6{grey, grey, grey};
  }
  int entry = 32;
  for (int red = 0; red < 6; ++red) {
    for (int green = 0; green < 6; ++green) {
      for (int blue = 0; blue < 6; ++blue) {
        palette[entry++] = Rgb6{static_cast<std::uint8_t>(red * 63 / 5), static_cast<std::uint8_t>(green * 63 / 5),
                                static_cast<std::uint8_t>(blue * 63 / 5)};
      }
    }
  }
  return palette;
}

constexpr Palette palette = build_default_palette();

}  // namespace

const Palette& default_palette() { return palette; }

}  // namespace keldoran
