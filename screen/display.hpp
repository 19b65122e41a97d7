#pragma once

#include "runtime/end_steps_display.hpp"
#include "screen/frame.hpp"

namespace keldoran {

// What the Screen needs of a real display and keyboard. The Screen owns the
// pixels and the palette; a display only shows the frame it is handed. The
// end steps use its keys and give it back.
class Display : public EndStepsDisplay {
 public:
  // Switches to the 320x200 mode with 256 colours; false, with nothing
  // changed, when the display lacks it.
  virtual bool enter_graphics_mode() = 0;
  // Shows the frame now.
  virtual void show(const Frame& frame) = 0;
  // Called while the screen changes; shows the frame when the display is
  // due for one, so the pace of frames is the display's alone.
  virtual void show_if_due(const Frame& frame) = 0;
};

}  // namespace keldoran
