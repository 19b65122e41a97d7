#include <array>
#include <string_view>

#include "viewer/viewer.hpp"

namespace keldoran {

namespace {

constexpr std::int16_t caption_row = 6;
constexpr std::int16_t caption_colour = 255;

// Each group of lines steps one text column further right per line.
constexpr std::array<std::string_view, 13> caption_lines{
    "Torv", " landscape", "  viewer", "   with", "    filter", "",
    "KELDORAN v1", " rebuilt", "  in C++", "",
    "Press", " any", "  key!",
};

}  // namespace

void show_caption_and_wait(Screen& screen) {
  // The cursor is still in column 1: nothing has printed since the mode was set.
  screen.move_cursor(caption_row);
  screen.set_text_colour(caption_colour);
  for (std::string_view line : caption_lines) screen.print_line(line);
  screen.wait_for_key();
}

}  // namespace keldoran
