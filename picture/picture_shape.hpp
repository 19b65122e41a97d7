#pragma once

#include "screen/frame.hpp"

namespace keldoran {

// How the screen's pixels are laid out in a picture: square, as the 320x200
// raster holds them, or as a 4:3 monitor shows them, each pixel 6/5 as tall
// as wide.
enum class Aspect { square, monitor };

struct PictureShape {
  int scale = 1;
  Aspect aspect = Aspect::square;

  int width() const { return screen_width * scale; }
  int height() const { return (aspect == Aspect::square ? screen_height : monitor_height) * scale; }
  // The screen row a picture row shows. On a monitor, the nearest row as the
  // viewer's window picks it when it stretches 200 rows to 240 per scale:
  // 16.16 fixed-point steps from half a step in, so the picture matches the
  // window row for row.
  int source_row(int y) const;

  // The one home of the 4:3 rule: the window and the web page take their
  // height from here (scripts/build-web.sh hands it to the page).
  static constexpr int monitor_height = 240;

  // The largest whole scale at which the 4:3 picture fits a window of this
  // size, centred, as the window shows it; 0 when not even scale 1 fits.
  static constexpr int largest_scale_in(int window_width, int window_height) {
    const int across = window_width / screen_width;
    const int down = window_height / monitor_height;
    return across < down ? across : down;
  }
};

}  // namespace keldoran
