/*
 * Runs show_caption_and_wait twice: on the screen, where each text cell is compared with a
 * pre-filled background, and with redirected output, where the captured bytes are compared and the
 * pixels must stay untouched. Both runs expect one key to be taken.
 */
#include <gtest/gtest.h>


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
  // Text rows 6..18 hold the lines from column 1; every other cell keeps
  // what was there.
  for (int row = 1; row <= Screen::text_rows; ++row) {
    // Row 6 takes caption[0] and row 18 caption[12]; other rows compare with an empty line, so
    // their cells must still be colour 7.
    std::string_view line = row >= 6 && row < 6 + 13 ? caption[row - 6] : "";
    for (int column = 1; column <= Screen::text_columns; ++column) {
      auto index = static_cast<std::size_t>(column - 1);
      testing::Cell expected =
          index < line.size() ? testing::glyph_cell(line[index], 255) : testing::filled_cell(7);
      ASSERT_EQ(testing::cell_at(t.screen.pixels(), row, column), expected) << row << "," << column;
    }
  }
  EXPECT_EQ(t.screen.cursor_row(), 19);
  EXPECT_EQ(t.display.keys_taken(), 1);
}

TEST(Caption, RedirectedOutputGetsTheLinesAndTheKeyIsStillAwaited) {
  CapturedFile captured;
  TestScreen t(StandardOutput{captured.fd(), false});
  t.display.type_ahead();
  show_caption_and_wait(t.screen);
  EXPECT_EQ(captured.contents(), testing::redirected_caption);
  EXPECT_EQ(t.screen.pixels(), Raster{});
  // The key typed beforehand is thrown away, not accepted as the answer.
  EXPECT_EQ(t.display.discarded_keys(), 1);
  EXPECT_EQ(t.display.keys_taken(), 1);
}

}  // namespace
}  // namespace keldoran
