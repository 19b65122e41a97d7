/*
 * Draws text into an in-memory raster of palette indices and hands raster and palette to a Display
 * as one frame. Text is placed by a cursor with 1-based row and column: draw_glyph turns it into a
 * pixel position, the callers advance the column, and end_line moves down or scrolls. Printing and
 * palette changes show nothing by themselves; a later present() or show_if_due() does, while
 * wait_for_key and echo_console_text present on their own.
 */
#include "screen/screen.hpp"

#include <algorithm>
#include <cstring>

#include "runtime/errors.hpp"
#include "runtime/run_end.hpp"
#include "screen/default_palette.hpp"
#include "screen/font.hpp"

namespace keldoran {

namespace {

// The bits a packed colour may use: six in each of the three low bytes.
constexpr std::int32_t component_bits = 0x3F3F3F;
constexpr std::size_t text_row_bytes = std::size_t{screen_width} * font_height;

// The entry that shows brightest, so text drawn in it can be read whatever
// palette is loaded.
std::uint8_t brightest_entry(const Palette& palette) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < palette.size(); ++i) {
    auto brightness = [&](std::size_t e) { return palette[e].red + palette[e].green + palette[e].blue; };
    // The strict comparison keeps the lowest index among equals, so an all-black palette gives
    // entry 0.
    if (brightness(i) > brightness(best)) best = i;
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

Screen::Screen(Display& display, const StandardOutput& output) : display_(display), output_(output) {}

void Screen::set_graphics_mode() {
  if (!display_.enter_graphics_mode()) raise_error(error::illegal_function_call);
  pixels_.fill(0);
  palette_ = default_palette();
  cursor_row_ = 1;
  cursor_column_ = 1;
  text_colour_ = 15;
  // Nothing to present: the display shows black from the switch on.
}

void Screen::set_palette(std::int16_t index, std::int32_t packed_colour) {
  // -1 leaves the entry as it is; other negative values fail the mask below.
  if (packed_colour == -1) return;
  if ((packed_colour & ~component_bits) != 0) raise_error(error::illegal_function_call);
  // Red is in the low byte: 0x00003F is full red, 0x3F0000 full blue. The cast keeps the index's
  // low 8 bits, so 256 means entry 0.
  palette_[static_cast<std::uint8_t>(index)] = Rgb6{static_cast<std::uint8_t>(packed_colour & 0x3F),
                                                    static_cast<std::uint8_t>((packed_colour >> 8) & 0x3F),
                                                    static_cast<std::uint8_t>((packed_colour >> 16) & 0x3F)};
}

// The column is left where it was.
void Screen::move_cursor(std::int16_t row) {
  if (row < 1 || row > text_rows) raise_error(error::illegal_function_call);
  cursor_row_ = row;
}

void Screen::set_text_colour(std::int16_t colour) {
  if (colour < 0 || colour > 255) raise_error(error::illegal_function_call);
  text_colour_ = static_cast<std::uint8_t>(colour);
}

void Screen::print_line(std::string_view text) {
  if (!output_.is_console) {
    output_.write(text);
    output_.write(line_break);
    return;
  }
  auto room = static_cast<std::size_t>(text_columns + 1 - cursor_column_);
  // Text that does not fit the rest of the line starts on a fresh one. With 40 columns and the
  // cursor at 31 the room is 10, so 11 characters move down.
  if (text.size() > room && cursor_column_ != 1) end_line();
  for (char byte : text) {
    // Wrapping waits for the next character, so text that exactly fills the line is not followed
    // by a blank one.
    if (cursor_column_ > text_columns) end_line();
    draw_glyph(static_cast<std::uint8_t>(byte), text_colour_);
    ++cursor_column_;
  }
  end_line();
}

// Draws at the cursor without moving it. Row 2, column 3 gives top 8 and left 16, so the first
// pixel is 8 * 320 + 16 = 2576. The column must be within the line, or the glyph runs into the
// next pixel row.
void Screen::draw_glyph(std::uint8_t byte, std::uint8_t colour) {
  const Glyph& glyph = glyph_for(byte);
  std::size_t left = std::size_t{font_width} * static_cast<std::size_t>(cursor_column_ - 1);
  std::size_t top = std::size_t{font_height} * static_cast<std::size_t>(cursor_row_ - 1);
  for (std::size_t row = 0; row < font_height; ++row) {
    std::uint8_t* line = &pixels_[(top + row) * screen_width + left];
    for (std::size_t column = 0; column < font_width; ++column) {
      // Unset bits write 0, so a glyph erases what was under its cell.
      line[column] = (glyph[row] & (0x80u >> column)) ? colour : std::uint8_t{0};
    }
  }
}

// From the last scrolling row or below it, the text scrolls and the cursor ends in that row.
void Screen::end_line() {
  cursor_column_ = 1;
  if (cursor_row_ < scrolling_rows) {
    ++cursor_row_;
    return;
  }
  // Text rows 2..24 move up to 1..23 and row 24 is cleared; row 25 stays.
  std::memmove(pixels_.data(), pixels_.data() + text_row_bytes, (scrolling_rows - 1) * text_row_bytes);
  std::fill_n(pixels_.data() + (scrolling_rows - 1) * text_row_bytes, text_row_bytes, std::uint8_t{0});
  cursor_row_ = scrolling_rows;
}

// The frame is shown first, then earlier keys and interrupts are dropped, so only a key pressed
// after the picture is up ends the wait.
void Screen::wait_for_key() {
  present();
  display_.discard_keys();
  forget_interrupts();
  // Waiting in 100 ms slices lets a request to end the run be noticed between them.
  while (!display_.key_pressed_within(100)) {
    RunEnd asked = poll_run_end();
    if (asked == RunEnd::key) break;
    if (asked == RunEnd::end) throw TerminationRequest{};
  }
}

void Screen::present() { display_.show(frame()); }

void Screen::show_if_due() { display_.show_if_due(frame()); }

void Screen::echo_console_text(std::string_view bytes) {
  std::uint8_t colour = brightest_entry(palette_);
  for (char byte : bytes) {
    if (byte == '\r') {
      cursor_column_ = 1;
    } else if (byte == '\n') {
      // A line feed only moves down; end_line resets the column, so it is put back.
      int column = cursor_column_;
      end_line();
      cursor_column_ = column;
    } else {
      if (cursor_column_ > text_columns) end_line();
      draw_glyph(static_cast<std::uint8_t>(byte), colour);
      ++cursor_column_;
    }
  }
  present();
}

}  // namespace keldoran
