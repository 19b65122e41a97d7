#include "screen/desktop/sdl_display.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/picture_shape.hpp"
#include "runtime/quoted_name.hpp"
#include "screen/desktop/display_names.hpp"
#include "screen/desktop/sdl_failure.hpp"
#include "screen/desktop/wayland_probe.hpp"
#include "screen/desktop/x11_session.hpp"
#include "screen/desktop/x_server_probe.hpp"

namespace keldoran {

namespace {

// How long the first frame waits for the window manager: to map the
// window (one still starting can take seconds), then to expose it (a
// window mapped on another desktop is not exposed until it is shown).
// Past either the frame is sent anyway, and again on the window's first
// Expose.
constexpr std::uint64_t map_wait_limit_ms = 10000;
constexpr std::uint64_t expose_after_map_limit_ms = 200;

// A server that has not answered the connection request by then is taken
// for gone.
constexpr std::chrono::milliseconds x_server_answer_limit{4000};


void say(const std::string& what) { std::fprintf(stderr, "keldoran: %s\n", what.c_str()); }

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The viewer takes no text, yet opening the X input method parses the
// locale's whole compose table. Users who chose their own input method keep
// it.
void skip_compose_table() {
  for (const char* name : {"XMODIFIERS", "XCOMPOSEFILE", "XCOMPOSECACHE", "GTK_IM_MODULE", "QT_IM_MODULE", "SDL_IM_MODULE"}) {
    if (std::getenv(name) != nullptr) return;
  }
  setenv("XCOMPOSEFILE", "/dev/null", 0);
}

// With no session bus to find, the message-bus library that SDL's input
// method start-up asks for one forks a helper to launch a bus, searching
// PATH for it, before every window. The viewer takes no text, so it goes
// without: the address given cannot be connected to and is refused at
// once. A session bus that runs is found as before.
void skip_bus_launch() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  std::string runtime_dir = environment("XDG_RUNTIME_DIR");
  struct stat bus {};
  if (!runtime_dir.empty() && stat((runtime_dir + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 0);
}

void* x_display_of(SDL_Window* window, unsigned long* x_window = nullptr) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  if (x_window != nullptr) *x_window = info.info.x11.window;
  return info.info.x11.display;
}

}  // namespace

bool SdlDisplay::enter_graphics_mode() {
  if (window_ != nullptr) return true;
  set_common_hints();
  // A full-screen window needs no decorations, and the decoration library
  // only writes to standard error where it has no plugins.
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  skip_bus_launch();
  std::string x_name = environment("DISPLAY");
  std::string wayland_name = environment("WAYLAND_DISPLAY");
  if (x_name.empty() && wayland_name.empty()) {
    say("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return false;
  }
  // Only a real screen counts: the driver is ours to choose, whatever
  // SDL_VIDEODRIVER says, or the program could wait for a key nobody can
  // press.
  std::vector<std::string> failures;
  stall_guard_.start();
  if (!x_name.empty() && start_x11(x_name, failures)) return true;
  if (!wayland_name.empty() && start_wayland(wayland_name, failures)) return true;
  stall_guard_.stop();
  std::string line;
  for (const std::string& failure : failures) line += (line.empty() ? "" : "; ") + failure;
  say(line);
  return false;
}

bool SdlDisplay::start_x11(const std::string& name, std::vector<std::string>& failures) {
  std::optional<XDisplayAddress> address = parse_x_display(name);
  // The probe's connection stays open until SDL has its own.
  int probe = -1;
  if (address) {
    switch (probe_x_server(*address, x_server_answer_limit, &probe)) {
      case XServerAnswer::answers:
        break;
      case XServerAnswer::unreachable:
        failures.push_back("cannot open display " + quoted_name(name, Quotes::double_always));
        return false;
      case XServerAnswer::silent:
        failures.push_back("display " + quoted_name(name, Quotes::double_always) + " does not answer");
        return false;
    }
    // SDL lists every screen's outputs from (0, 0) and puts the window on the
    // first; without RandR it knows only the screen DISPLAY names.
    if (address->screen != 0) SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_XRANDR, "0", SDL_HINT_OVERRIDE);
  }
  skip_compose_table();
  quiet_x_io_errors();
  bool started = start_video("x11");
  if (probe >= 0) close(probe);
  if (!started) {
    failures.push_back("cannot open display " + quoted_name(name, Quotes::double_always));
    return false;
  }
  on_x11_ = true;
  if (open_window(true)) return true;
  leave_graphics_mode();
  failures.push_back("no window on display " + quoted_name(name, Quotes::double_always));
  return false;
}

bool SdlDisplay::start_wayland(const std::string& name, std::vector<std::string>& failures) {
  stall_guard_.start();
  if (name.front() != '/' && environment("XDG_RUNTIME_DIR").empty()) {
    failures.push_back("no Wayland display " + quoted_name(name, Quotes::double_always) +
                       " (XDG_RUNTIME_DIR is not set)");
    return false;
  }
  switch (probe_wayland_seat()) {
    case WaylandSeat::keyboard:
      break;
    case WaylandSeat::unreachable:
      failures.push_back("cannot connect to Wayland display " + quoted_name(name, Quotes::double_always));
      return false;
    case WaylandSeat::no_keyboard:
      failures.push_back("Wayland display " + quoted_name(name, Quotes::double_always) + " offers no keyboard");
      return false;
  }
  if (!start_video("wayland")) {
    failures.push_back("cannot open Wayland display " + quoted_name(name, Quotes::double_always));
    return false;
  }
  on_x11_ = false;
  if (open_window(false)) return true;
  leave_graphics_mode();
  failures.push_back("no window on Wayland display " + quoted_name(name, Quotes::double_always));
  return false;
}

bool SdlDisplay::start_video(const char* driver) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* started = SDL_GetCurrentVideoDriver();
  if (started != nullptr && std::strcmp(started, driver) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return false;
}

bool SdlDisplay::open_window(bool on_x11) {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
    say_why("no desktop");
    return false;
  }
  if (on_x11) {
    if (!open_x11_window(desktop.w, desktop.h)) return false;
  } else if (!create_window(desktop.w, desktop.h, SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    return false;
  }
  // On X the server draws the picture where it can; SDL's renderer is for
  // the servers that cannot and for Wayland.
  unsigned long x_window = 0;
  void* x_display = on_x11 ? x_display_of(window_, &x_window) : nullptr;
  if (x_display == nullptr || !x11_picture_.start(x_display, x_window)) {
    if (!make_picture()) return false;
  }
  if (on_x11 && !mapped_by_us_) SDL_ShowWindow(window_);
  return true;
}

bool SdlDisplay::open_x11_window(int width, int height) {
  // Made hidden at the desktop's size, so the window manager can be asked
  // about before the window is shown.
  if (!create_window(width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS)) return false;
  unsigned long x_window = 0;
  void* x_display = x_display_of(window_, &x_window);
  if (x_display == nullptr) return true;
  survive_x_connection_loss(x_display);
  watch_x_window(x_window);
  paint_window_black(x_display, x_window);
  // The X events themselves: the window's destruction by another client,
  // and, without a window manager, the desktop's size.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // Without a window manager the borderless desktop-sized window is already
  // what full screen means; SDL's full-screen request would wait in vain
  // for an answer.
  fitted_by_us_ = !window_manager_runs(x_display);
  if (fitted_by_us_) {
    watch_desktop_size(x_display);
    return true;
  }
  // A window manager fits a window that asks to be full screen when it maps
  // it. Asked through SDL, the request waits up to 100 ms for a change of
  // size that a desktop-sized window never gets, and showing the window
  // waits for the map. Mapped here instead, the renderer, the texture and
  // the landscape are made while the window manager works, and the first
  // frame is drawn once the window is exposed, when it can be seen.
  awaiting_expose_ = mapped_by_us_ = map_full_screen(x_display, x_window);
  if (mapped_by_us_) return true;
  watch_x_window(0);
  SDL_DestroyWindow(window_);
  if (!create_window(width, height, SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN)) return false;
  if ((x_display = x_display_of(window_, &x_window)) != nullptr) {
    paint_window_black(x_display, x_window);
    watch_x_window(x_window);
  }
  return true;
}

bool SdlDisplay::lost() const { return on_x11_ && (x_connection_lost() || x_window_gone()); }

void SdlDisplay::note_window_event(const void* sdl_event) {
  const auto& event = *static_cast<const SDL_Event*>(sdl_event);
  if (event.type != SDL_WINDOWEVENT) return;
  if (event.window.event == SDL_WINDOWEVENT_SHOWN && mapped_at_ms_ == 0) mapped_at_ms_ = SDL_GetTicks64();
  if (event.window.event == SDL_WINDOWEVENT_EXPOSED) awaiting_expose_ = false;
  if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) whole_surface_due_ = true;
}

bool SdlDisplay::wait_until_exposed() {
  void* x_display = x_display_of(window_);
  const std::uint64_t started_ms = SDL_GetTicks64();
  bool resized = false;
  while (awaiting_expose_ && !lost()) {
    // Window events only, as in show_if_due.
    SDL_PumpEvents();
    SDL_Event event;
    while (!lost() && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_SYSWMEVENT) > 0) {
      if (event.type != SDL_WINDOWEVENT) {
        handle_window_event(&event, false);
        continue;
      }
      note_window_event(&event);
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized = true;
    }
    const std::uint64_t now = SDL_GetTicks64();
    const std::uint64_t limit =
        mapped_at_ms_ != 0 ? mapped_at_ms_ + expose_after_map_limit_ms : started_ms + map_wait_limit_ms;
    if (!awaiting_expose_ || x_display == nullptr || now >= limit) break;
    wait_for_x_input(x_display, static_cast<int>(limit - now));
  }
  awaiting_expose_ = false;
  return resized;
}

bool SdlDisplay::has_picture() const { return texture_ != nullptr || x11_picture_.started(); }

void SdlDisplay::draw(const Frame& frame) {
  // The server's picture is drawn as it is sent.
  if (x11_picture_.started()) return;
  draw_picture(frame);
  SDL_RenderFlush(renderer_);
}

void SdlDisplay::present() {
  if (x11_picture_.started()) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const Frame frame{*pixels_, *palette_};
    if (x11_picture_.show(frame, width, height, whole_surface_due_)) {
      whole_surface_due_ = false;
      return;
    }
    // Refused by the server: SDL's renderer from here on, the whole window
    // at once.
    x11_picture_.stop(!lost());
    if (lost() || !make_picture()) return;
    draw(frame);
    whole_surface_due_ = true;
  }
  // On X the window's own background is black and the server paints it, so
  // only the picture's rectangle is sent: at 1920x1080 its 4.9 MB of the
  // surface's 8.3 MB. After a change of size the whole surface goes once.
  if (on_x11_ && !whole_surface_due_) {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) == 0) {
      const int scale = PictureShape::largest_scale_in(width, height);
      const int picture_width = screen_width * scale;
      const int picture_height = PictureShape::monitor_height * scale;
      // A pixel more on each side, whichever way the renderer rounds.
      const int left = std::max(0, (width - picture_width) / 2 - 1);
      const int top = std::max(0, (height - picture_height) / 2 - 1);
      const SDL_Rect picture{left, top, std::min(width - left, picture_width + 2),
                             std::min(height - top, picture_height + 2)};
      if (scale >= 1 && SDL_UpdateWindowSurfaceRects(window_, &picture, 1) == 0) return;
    }
  }
  SDL_RenderPresent(renderer_);
  whole_surface_due_ = false;
}

void SdlDisplay::show(const Frame& frame) {
  pixels_ = &frame.pixels;
  palette_ = &frame.palette;
  if (!has_picture() || lost()) return;
  draw(frame);
  if (awaiting_expose_) {
    // The first frame is drawn and sent while the window manager still
    // works on the window, which may not show it yet, and sent again once
    // the window is exposed; a window resized meanwhile has a new surface
    // to draw on.
    present();
    if (wait_until_exposed()) draw(frame);
    if (lost()) return;
  }
  present();
  last_shown_ms_ = SDL_GetTicks64();
  hide_cursor_once();
}

void SdlDisplay::handle_window_event(const void* sdl_event, bool show_now) {
  const auto& event = *static_cast<const SDL_Event*>(sdl_event);
  if (event.type == SDL_SYSWMEVENT) {
    if (event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    note_x_event(&event.syswm.msg->msg.x11.event);
    if (!fitted_by_us_) return;
    if (std::optional<DesktopSize> size = root_resized(&event.syswm.msg->msg.x11.event)) {
      SDL_SetWindowPosition(window_, 0, 0);
      SDL_SetWindowSize(window_, size->width, size->height);
    }
    return;
  }
  note_window_event(sdl_event);
  if (show_now) show_again_after(sdl_event);
}

void SdlDisplay::leave_graphics_mode() {
  // On a broken X connection every call could only fail, and some would
  // wait for events that never come, as SDL's closing of a window that
  // another client destroyed waits for its unmapping: the process ends
  // without them.
  bool gone = lost();
  if (on_x11_) watch_x_window(0);
  x11_picture_.stop(!gone);
  close_sdl(!gone);
  stall_guard_.stop();
}

}  // namespace keldoran
