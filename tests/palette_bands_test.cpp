/*
 * Checks the palette that `load_palette_bands` sets up, black, then a grey ramp, then white, and
 * the order of the colour parts in a single entry.
 */
#include <gtest/gtest.h>

#include "tests/test_support.hpp"

namespace keldoran {
namespace {

// A grey of level n packs to n * 65793, as 1 + 256 + 65536 = 65793; level 63 gives 4144959.
std::int32_t packed(const Rgb6& c) { return c.red + 256 * c.green + 65536 * c.blue; }

TEST(PaletteBands, BlackGreyRampAndWhite) {
  testing::TestScreen t;
  load_palette_bands(t.screen);
  const Palette& palette = t.screen.palette();
  const std::pair<int, std::int32_t> spot_checks[] = {
      {0, 0}, {31, 0}, {32, 0}, {33, 0}, {34, 65793}, {35, 65793}, {158, 4144959}, {159, 4144959},
      {160, 4144959}, {255, 4144959}, {96, 32 * 65793}, {97, 32 * 65793},
  };
  for (auto [entry, value] : spot_checks) EXPECT_EQ(packed(palette[entry]), value) << entry;
  // Two entries share each level: 34 and 35 give 1, 158 and 159 give 63.
  for (int i = 32; i <= 159; ++i) {
    auto level = static_cast<std::uint8_t>((i - 32) / 2);
    EXPECT_EQ(palette[i], (Rgb6{level, level, level})) << i;
  }
}

TEST(PaletteBands, PackedColourPutsRedLowAndBlueHigh) {
  testing::TestScreen t;
  set_palette_entry(t.screen, 5, 1, 2, 3);
  EXPECT_EQ(t.screen.palette()[5], (Rgb6{1, 2, 3}));
}

}  // namespace
}  // namespace keldoran
