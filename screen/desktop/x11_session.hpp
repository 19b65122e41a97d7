#pragma once

#include <optional>

namespace keldoran {

// What the SDL display needs of the X connection that SDL does not offer:
// surviving the loss of the server, knowing whether a window manager runs,
// a black window before the first frame, and the desktop's size changes.
// Displays, windows and events are passed as SDL hands them out.

// Before SDL opens its connection: a lost server is reported in one line
// instead of the X library's message, and a protocol error never ends the
// process. An error on the watched window, or its destruction, means the
// window is gone: x_window_gone() tells.
void quiet_x_io_errors();

// The window whose loss ends the run's use of the display; 0 for none, as
// before the program destroys it itself.
void watch_x_window(unsigned long window);
bool x_window_gone();
// Protocol errors so far, on any window or resource: a count to compare
// across a round trip.
unsigned long x_errors_seen();
// Notes the watched window's destruction when the event tells it.
void note_x_event(const void* x_event);

// The connection may break from now on without the X library ending the
// process; x_connection_lost() tells afterwards.
void survive_x_connection_loss(void* display);
bool x_connection_lost();

// An EWMH window manager: one that will answer a full-screen request.
bool window_manager_runs(void* x_display);

// The window shows black wherever nothing was drawn yet.
void paint_window_black(void* x_display, unsigned long window);

// Asks the window manager to show the window full screen and returns at
// once; the window's MapNotify and Expose come later as events. False when
// it could not ask.
bool map_full_screen(void* x_display, unsigned long window);

// Returns once the server has sent something or the time is up; the
// events themselves are left for SDL to read.
void wait_for_x_input(void* x_display, int milliseconds);

// The root window reports its size changes, seen by root_resized.
void watch_desktop_size(void* x_display);

struct DesktopSize {
  int width = 0;
  int height = 0;
};
std::optional<DesktopSize> root_resized(const void* x_event);

}  // namespace keldoran
