#pragma once

#include <string_view>

namespace keldoran {

// The display as the end steps use it: its keys answer the key prompt, and
// it is given back as it was found.
class EndStepsDisplay {
 public:
  virtual ~EndStepsDisplay() = default;
  // Whether the program switched it to its graphics mode.
  virtual bool in_graphics_mode() const = 0;
  virtual void discard_keys() = 0;
  // Waits up to `milliseconds` for a key-down.
  virtual bool key_pressed_within(int milliseconds) = 0;
  virtual void leave_graphics_mode() = 0;
};

// Standard output was the screen itself on the original, so the report and
// the key prompt show on the graphics screen as well.
class ScreenEcho {
 public:
  virtual ~ScreenEcho() = default;
  virtual void echo_console_text(std::string_view bytes) = 0;
};

}  // namespace keldoran
