#pragma once

#include <cstdint>
#include <memory>

#include "screen/frame.hpp"

namespace keldoran {

// The picture drawn by the X server: the screen's rows, stretched to the
// window's height by the client, go to the server at the picture's width of
// 320, and the server widens them as it draws. The client never fills or
// sends a window-sized buffer, which at 1920x1080 is 8.3 MB. The picture
// lands where SDL's renderer puts it, pixel for pixel: the largest whole
// scale at which 320x240 fits the window, centred.
class X11Picture {
 public:
  X11Picture();
  ~X11Picture();
  X11Picture(const X11Picture&) = delete;
  X11Picture& operator=(const X11Picture&) = delete;

  // False when the server or the X libraries lack what it needs; the caller
  // then draws another way.
  bool start(void* x_display, unsigned long window);
  bool started() const;
  // Draws `frame` on a window of this size, clearing the window to its
  // black first when it was resized since. On the screen when it returns.
  // False when the server refused what the picture needs: nothing was
  // drawn, and the caller draws another way from now on.
  bool show(const Frame& frame, int window_width, int window_height, bool resized);
  // Frees what the server holds for it, or only forgets it when the
  // connection is gone.
  void stop(bool free_on_server);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace keldoran
