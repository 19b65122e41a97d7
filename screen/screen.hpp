#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/end_steps_display.hpp"
#include "runtime/standard_output.hpp"
#include "screen/display.hpp"
#include "screen/frame.hpp"

namespace keldoran {

// The program's one display: the 320x200 raster of palette indexes, the
// 256-entry palette, the 40x25 text grid with its cursor and text colour.
// Every clipping and range rule of the screen lives here; the display behind
// it only shows what it is handed.
class Screen final : public ScreenEcho {
 public:
  static constexpr int text_columns = 40;
  static constexpr int text_rows = 25;
  // Rows 1..24 scroll; row 25 stays.
  static constexpr int scrolling_rows = 24;

  // Text goes to `output` instead of the screen when it is not the console.
  Screen(Display& display, const StandardOutput& output);

  void set_graphics_mode();
  void set_palette(std::int16_t index, std::int32_t packed_colour);

  void write_pixel(std::int16_t x, std::int16_t y, std::int16_t colour) {
    if (!on_screen(x, y)) return;
    pixels_[offset(x, y)] = static_cast<std::uint8_t>(colour);
  }
  std::int16_t read_pixel(std::int16_t x, std::int16_t y) const {
    return on_screen(x, y) ? pixels_[offset(x, y)] : std::int16_t{-1};
  }

  void move_cursor(std::int16_t row);
  void set_text_colour(std::int16_t colour);
  void print_line(std::string_view text);
  void wait_for_key();

  // Shows the screen as it stands now.
  void present();
  // Lets the display show the screen if it is due for a frame.
  void show_if_due();

  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  std::uint8_t text_colour() const { return text_colour_; }
  const Raster& pixels() const { return pixels_; }
  const Palette& palette() const { return palette_; }
  Frame frame() const { return Frame{pixels_, palette_}; }

  // The report and the key prompt, drawn as standard output would show them.
  void echo_console_text(std::string_view bytes) override;

 private:
  static bool on_screen(std::int16_t x, std::int16_t y) {
    return static_cast<std::uint16_t>(x) < screen_width && static_cast<std::uint16_t>(y) < screen_height;
  }
  static std::size_t offset(std::int16_t x, std::int16_t y) {
    return static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(x);
  }

  void draw_glyph(std::uint8_t byte, std::uint8_t colour);
  void end_line();

  Display& display_;
  const StandardOutput& output_;
  Raster pixels_{};
  Palette palette_{};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  std::uint8_t text_colour_ = 15;
};

}  // namespace keldoran
