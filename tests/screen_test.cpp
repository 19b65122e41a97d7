/*
 * Checks the screen through its pixel raster, palette and cursor, with an in-memory display in
 * place of a real one. Drawn text is checked by cutting a character cell out of the raster and
 * comparing it with the glyph it should hold. Rows and columns of text count from 1, pixels from
 * 0. TestScreen enters graphics mode as it is built, so its tests start with a blank raster, the
 * cursor in row 1 and text colour 15.
 */
#include <gtest/gtest.h>

#include "runtime/errors.hpp"
#include "screen/font.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

using testing::CapturedFile;
using testing::TestScreen;

void expect_illegal_function_call(const std::function<void()>& call) {
  // error_of gives 0 when nothing is raised, so a call that is wrongly accepted fails here as
  // well.
  EXPECT_EQ(testing::error_of(call), error::illegal_function_call);
}

TEST(Screen, ReadsOutsideTheRasterGiveMinusOne) {
  TestScreen t;
  t.screen.write_pixel(0, 0, 7);
  t.screen.write_pixel(319, 199, 9);
  struct Point {
    std::int16_t x, y;
    int expected;
  };
  // One step outside each edge, the lowest 16-bit value, and the two opposite corners that are
  // still inside.
  for (auto [x, y, expected] : {Point{-1, 0, -1}, Point{320, 0, -1}, Point{0, -1, -1}, Point{0, 200, -1},
                                Point{-32768, 5, -1}, Point{0, 0, 7}, Point{319, 199, 9}}) {
    EXPECT_EQ(t.screen.read_pixel(x, y), expected) << x << "," << y;
  }
}

TEST(Screen, WritesAreClippedAndTakeTheLowEightBits) {
  TestScreen t;
  Raster before = t.screen.pixels();
  t.screen.write_pixel(320, 5, 1);
  t.screen.write_pixel(5, 200, 1);
  t.screen.write_pixel(-1, 5, 1);
  // The whole raster is compared because an unclipped write would land elsewhere: x 320 in row 5
  // is index 5 * 320 + 320, the first pixel of row 6.
  EXPECT_EQ(t.screen.pixels(), before);
  t.screen.write_pixel(10, 10, 256);
  EXPECT_EQ(t.screen.read_pixel(10, 10), 0);
  t.screen.write_pixel(10, 10, -1);
  EXPECT_EQ(t.screen.read_pixel(10, 10), 255);
  // In eight bits -10 becomes 256 - 10 = 246.
  t.screen.write_pixel(10, 10, -10);
  EXPECT_EQ(t.screen.read_pixel(10, 10), 246);
}

TEST(Screen, SetPaletteChecksItsBitsAndTakesTheLowIndexBits) {
  TestScreen t;
  Rgb6 before = t.screen.palette()[7];
  // A value of -1 leaves the entry as it was.
  t.screen.set_palette(7, -1);
  EXPECT_EQ(t.screen.palette()[7], before);
  // 263 is 256 + 7, so entry 7 is set. The value holds one component in each of its three low
  // bytes, the first in the lowest.
  t.screen.set_palette(263, 1 + 256 * 2 + 65536 * 3);
  EXPECT_EQ(t.screen.palette()[7], (Rgb6{1, 2, 3}));
  // 64 needs a seventh bit, tried in each of the three bytes. -2 shows that -1 is the one negative
  // value accepted, and 1 << 24 sets a bit above the three bytes.
  for (std::int32_t bad : {64, 64 << 8, 64 << 16, -2, 1 << 24}) {
    expect_illegal_function_call([&] { t.screen.set_palette(8, bad); });
  }
  EXPECT_EQ(t.screen.palette()[7], (Rgb6{1, 2, 3}));
}

TEST(Screen, CursorRowAndTextColourRanges) {
  TestScreen t;
  expect_illegal_function_call([&] { t.screen.move_cursor(0); });
  expect_illegal_function_call([&] { t.screen.move_cursor(26); });
  expect_illegal_function_call([&] { t.screen.set_text_colour(-1); });
  expect_illegal_function_call([&] { t.screen.set_text_colour(256); });
  // The refused calls must leave the row and colour that graphics mode set.
  EXPECT_EQ(t.screen.cursor_row(), 1);
  EXPECT_EQ(t.screen.text_colour(), 15);
  t.screen.move_cursor(25);
  t.screen.set_text_colour(255);
  EXPECT_EQ(t.screen.cursor_row(), 25);
  EXPECT_EQ(t.screen.text_colour(), 255);
}

TEST(Screen, GraphicsModeStartsBlankWithCursorHomeAndColourFifteen) {
  testing::TestScreen t;
  t.screen.write_pixel(3, 3, 9);
  t.screen.move_cursor(9);
  // The second switch for this screen, so it must clear what was drawn and moved since the first.
  t.screen.set_graphics_mode();
  EXPECT_EQ(t.screen.read_pixel(3, 3), 0);
  EXPECT_EQ(t.screen.cursor_row(), 1);
  EXPECT_EQ(t.screen.cursor_column(), 1);
  EXPECT_EQ(t.screen.text_colour(), 15);
  EXPECT_EQ(t.screen.palette()[15], (Rgb6{63, 63, 63}));
  EXPECT_TRUE(t.display.in_graphics_mode());
}

TEST(Screen, MissingGraphicsModeRaisesAndChangesNothing) {
  StandardOutput output;
  MemoryDisplay display;
  display.remove_graphics_mode();
  // Built by hand, since the constructor of TestScreen would call set_graphics_mode itself and
  // raise there.
  Screen screen(display, output);
  screen.write_pixel(3, 3, 9);
  expect_illegal_function_call([&] { screen.set_graphics_mode(); });
  EXPECT_EQ(screen.read_pixel(3, 3), 9);
  EXPECT_FALSE(display.in_graphics_mode());
}

bool cell_shows(const Screen& screen, int row, int column, char byte, int colour) {
  // Compares the background pixels too, so leftovers of an earlier glyph make it false.
  return testing::cell_at(screen.pixels(), row, column) == testing::glyph_cell(byte, colour);
}

TEST(PrintLine, DrawsGlyphsAndEndsTheLine) {
  TestScreen t;
  t.screen.set_text_colour(200);
  t.screen.print_line("Ab");
  EXPECT_TRUE(cell_shows(t.screen, 1, 1, 'A', 200));
  EXPECT_TRUE(cell_shows(t.screen, 1, 2, 'b', 200));
  EXPECT_EQ(t.screen.cursor_row(), 2);
  EXPECT_EQ(t.screen.cursor_column(), 1);
  Raster before = t.screen.pixels();
  t.screen.print_line("");
  EXPECT_EQ(t.screen.pixels(), before);
  EXPECT_EQ(t.screen.cursor_row(), 3);
}

TEST(PrintLine, WrapsPastColumnFortyAndScrollsRowsOneToTwentyFour) {
  TestScreen t;
  // 41 characters from column 1: the 41st goes to the next row.
  t.screen.print_line(std::string(40, 'x') + "y");
  EXPECT_TRUE(cell_shows(t.screen, 1, 40, 'x', 15));
  EXPECT_TRUE(cell_shows(t.screen, 2, 1, 'y', 15));
  EXPECT_EQ(t.screen.cursor_row(), 3);

  // From row 24 a line end scrolls rows 1..24 up; row 25 stays.
  t.screen.move_cursor(25);
  t.screen.print_line("Z");
  EXPECT_EQ(t.screen.cursor_row(), 24);
  EXPECT_TRUE(cell_shows(t.screen, 25, 1, 'Z', 15));
  EXPECT_TRUE(cell_shows(t.screen, 1, 1, 'y', 15));  // row 2 moved up to row 1
  // Any glyph in colour 0 is a cell of zeros, so this means the row is blank.
  EXPECT_TRUE(cell_shows(t.screen, 24, 1, ' ', 0));
  t.screen.print_line("Q");
  // "Q" was drawn in row 24, and its own line end then moved it up to row 23.
  EXPECT_TRUE(cell_shows(t.screen, 23, 1, 'Q', 15));
  EXPECT_TRUE(cell_shows(t.screen, 25, 1, 'Z', 15));
  EXPECT_EQ(t.screen.cursor_row(), 24);
}

TEST(PrintLine, WrapsFirstWhenTheTextDoesNotFitTheRestOfTheRow) {
  TestScreen t;
  t.screen.echo_console_text("abc");  // leaves the cursor in column 4
  // 3 characters are there already and 38 more would make 41, one too many for the row. The text
  // therefore starts in row 2 instead of being split.
  t.screen.print_line(std::string(38, 'w'));
  EXPECT_TRUE(cell_shows(t.screen, 2, 1, 'w', 15));
  EXPECT_TRUE(cell_shows(t.screen, 1, 4, ' ', 0));
  EXPECT_EQ(t.screen.cursor_row(), 3);
}

TEST(PrintLine, RedirectedOutputGetsTheBytesAndNothingIsDrawn) {
  CapturedFile captured;
  TestScreen t(StandardOutput{captured.fd(), false});
  Screen& screen = t.screen;
  screen.print_line("Torv");
  screen.print_line("");
  EXPECT_EQ(captured.contents(), "Torv\r\n\r\n");
  // The raster and the cursor stay as graphics mode left them; only the file changes.
  EXPECT_EQ(screen.pixels(), Raster{});
  EXPECT_EQ(screen.cursor_row(), 1);
}

TEST(WaitForKey, KeysTypedAheadDoNotEndTheWait) {
  TestScreen t;
  t.display.type_ahead();
  t.display.type_ahead();
  t.screen.wait_for_key();
  // Both early keys are thrown away and the wait ends with one taken after them.
  EXPECT_EQ(t.display.discarded_keys(), 2);
  EXPECT_EQ(t.display.keys_taken(), 1);
  EXPECT_EQ(*t.display.shown_pixels(), t.screen.pixels());
}

}  // namespace
}  // namespace keldoran
