#pragma once

#include "screen/frame.hpp"

namespace keldoran {

// What the Screen needs of a real display and keyboard. The Screen owns the
// pixels and the palette; a display only shows the frame it is handed.
class Display {
 public:
  virtual ~Display() = default;

  // Switches to the 320x200 mode with 256 colours; false, with nothing
  // changed, when the display lacks it.
  virtual bool enter_graphics_mode() = 0;
  // Shows the frame now.
  virtual void show(const Frame& frame) = 0;
  // Called regularly while the screen changes; shows the frame when the
  // display is due for one.
  virtual void keep_up(const Frame& frame) = 0;
  // Throws away key presses that came before now.
  virtual void discard_keys() = 0;
  // True when a key-down arrives within the time; keeps the frame shown.
  virtual bool key_pressed_within(int milliseconds) = 0;
  // Gives the display back as it was before enter_graphics_mode.
  virtual void leave_graphics_mode() = 0;
};

}  // namespace keldoran
