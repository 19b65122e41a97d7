// The SDL display on the Windows desktop: one desktop, SDL's own driver for
// it, no X11 or Wayland session to look after.
#include <SDL.h>

#include "screen/desktop/sdl_display.hpp"
#include "screen/desktop/sdl_failure.hpp"

namespace keldoran {

bool SdlDisplay::enter_graphics_mode() {
  if (window_ != nullptr) return true;
  set_common_hints();
  // Windows scales the window of a program that does not say it knows the
  // screen's real pixels; full screen means every one of them.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  if (!start_video("windows")) {
    say_why("cannot open the desktop");
    return false;
  }
  if (open_window(false)) return true;
  leave_graphics_mode();
  return false;
}

bool SdlDisplay::start_video(const char* driver) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool SdlDisplay::open_window(bool) {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
    say_why("no desktop");
    return false;
  }
  return create_window(desktop.w, desktop.h, SDL_WINDOW_FULLSCREEN_DESKTOP) && make_picture();
}

bool SdlDisplay::lost() const { return false; }

void SdlDisplay::show(const Frame& frame) {
  pixels_ = &frame.pixels;
  palette_ = &frame.palette;
  if (texture_ == nullptr) return;
  draw_picture(frame);
  SDL_RenderPresent(renderer_);
  last_shown_ms_ = SDL_GetTicks64();
  hide_cursor_once();
}

// The desktop's own events need nothing of us.
void SdlDisplay::handle_window_event(const void* sdl_event, bool show_now) {
  if (show_now) show_again_after(sdl_event);
}

bool SdlDisplay::has_picture() const { return texture_ != nullptr; }

void SdlDisplay::leave_graphics_mode() { close_sdl(true); }

}  // namespace keldoran
