#include <algorithm>

#include "runtime/int16.hpp"
#include "viewer/image_layout.hpp"
#include "viewer/neighbour_means.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

namespace {

// Samples in the mid-grey band are kept; anything outside is a speck.
constexpr std::int16_t band_low = 52;
constexpr std::int16_t band_high = 112;

}  // namespace

// The despeckle pass: samples outside the band take the mean of their four
// neighbours. Works in place, top to bottom and left to right: the left and
// upper neighbours have already been through the pass when they are read.
void despeckle_pass(Screen& screen, std::int16_t last_row) {
  // Rows from 200 on read -1 and their writes are dropped: walking them
  // would change nothing on the screen.
  int last_visible = std::min<int>(last_row, screen_height - 1);
  for (int row = 0; row <= last_visible; ++row) {
    auto y = static_cast<std::int16_t>(row);
    for (std::int16_t x = first_image_column; x <= last_pair_column; x += pair_width) {
      std::int16_t centre = screen.read_pixel(x, y);
      if (centre >= band_low && centre <= band_high) continue;
      std::int16_t left = screen.read_pixel(sub16(x, pair_width), y);
      std::int16_t right = screen.read_pixel(add16(x, pair_width), y);
      std::int16_t up = screen.read_pixel(x, sub16(y, 1));
      std::int16_t down = screen.read_pixel(x, add16(y, 1));
      std::int16_t sum = add16(add16(right, left), add16(up, down));
      std::int16_t mean = four_neighbour_mean(sum);
      screen.write_pixel(x, y, mean);
      screen.write_pixel(add16(x, 1), y, mean);
    }
  }
}

}  // namespace keldoran
