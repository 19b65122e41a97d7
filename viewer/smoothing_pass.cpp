#include <algorithm>

#include "runtime/int16.hpp"
#include "viewer/image_layout.hpp"
#include "viewer/neighbour_means.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

namespace {

// A sample further than this from the mean of its eight neighbours is
// replaced by that mean.
constexpr std::int16_t tolerance = 7;

}  // namespace

// Works in place: the neighbours above and to the left have already been
// smoothed when they are read. Centres never lie on the image's border.
void smoothing_pass(Screen& screen, std::int16_t last_row) {
  // Centre row y + 1 from 200 on reads -1 and its writes are dropped.
  int last_visible = std::min<int>(last_row, screen_height - 2);
  for (int row = 0; row <= last_visible; ++row) {
    auto top = static_cast<std::int16_t>(row);
    std::int16_t y = add16(top, 1);
    for (std::int16_t x = first_image_column + pair_width; x <= last_pair_column - pair_width;
         x += pair_width) {
      std::int16_t centre = screen.read_pixel(x, y);
      std::int16_t block = 0;
      for (std::int16_t i = 0; i <= 2; ++i) {
        for (std::int16_t j = 0; j <= 2; ++j) {
          block = add16(block, screen.read_pixel(add16(sub16(x, pair_width), wrap16(pair_width * i)), add16(top, j)));
        }
      }
      std::int16_t mean = eight_neighbour_mean(sub16(block, centre));
      std::int16_t difference = sub16(centre, mean);
      if (difference > tolerance || difference < -tolerance) {
        screen.write_pixel(x, y, mean);
        screen.write_pixel(add16(x, 1), y, mean);
      }
    }
  }
}

}  // namespace keldoran
