#include <gtest/gtest.h>

#include <cstring>

#include "screen/font.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

using testing::CapturedFile;
using testing::TestScreen;

const char* const caption[] = {"Torv",        " landscape", "  viewer", "   with", "    filter", "",     "KELDORAN v1",
                               " rebuilt",    "  in C++",   "",         "Press",   " any",       "  key!"};

TEST(Caption, DrawsThirteenLinesInTheLeftMarginOnly) {
  TestScreen t;
  load_palette_bands(t.screen);
  for (std::int16_t y = 0; y < screen_height; ++y) {
    for (std::int16_t x = 0; x < screen_width; ++x) t.screen.write_pixel(x, y, 7);
  }
  show_caption_and_wait(t.screen);
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      int row = y / 8 + 1;
      int line = row - 6;
      int expected = 7;
      if (line >= 0 && line < 13 && x / 8 < static_cast<int>(std::strlen(caption[line]))) {
        const Glyph& glyph = glyph_for(static_cast<std::uint8_t>(caption[line][x / 8]));
        expected = (glyph[y % 8] & (0x80 >> (x % 8))) ? 255 : 0;
      }
      ASSERT_EQ(t.screen.read_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)), expected)
          << x << "," << y;
    }
  }
  EXPECT_EQ(t.screen.cursor_row(), 19);
  EXPECT_EQ(t.display.keys_taken(), 1);
}

TEST(Caption, CreditLinesArePrintableAndFitTheirPlace) {
  const std::pair<int, int> shape[] = {{6, 11}, {7, 8}, {8, 8}};  // line index, length
  for (int lead = 0; auto [line, length] : shape) {
    std::string_view text = caption[line];
    EXPECT_EQ(static_cast<int>(text.size()), length);
    EXPECT_EQ(static_cast<int>(text.find_first_not_of(' ')), lead++);
    for (char c : text) EXPECT_TRUE(c >= 32 && c <= 126);
  }
}

TEST(Caption, RedirectedOutputGetsTheLinesAndTheKeyIsStillAwaited) {
  CapturedFile captured;
  TestScreen t(StandardOutput{captured.fd(), false});
  t.display.type_ahead();
  show_caption_and_wait(t.screen);
  EXPECT_EQ(captured.contents(),
            "Torv\r\n landscape\r\n  viewer\r\n   with\r\n    filter\r\n\r\nKELDORAN v1\r\n rebuilt\r\n"
            "  in C++\r\n\r\nPress\r\n any\r\n  key!\r\n");
  EXPECT_EQ(t.screen.pixels(), Raster{});
  EXPECT_EQ(t.display.discarded_keys(), 1);
  EXPECT_EQ(t.display.keys_taken(), 1);
}

}  // namespace
}  // namespace keldoran
