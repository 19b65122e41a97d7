// The SDL display on the Windows desktop: one desktop, SDL's own driver for
// it, no X11 or Wayland session to look after.
#include <SDL.h>

#include <cstdio>

#include "picture/picture_shape.hpp"
#include "screen/desktop/sdl_display.hpp"

namespace keldoran {

namespace {

// While the screen changes, a frame at most this often.
constexpr std::uint64_t frame_interval_ms = 30;

void say_why(const char* what) { std::fprintf(stderr, "keldoran: %s: %s\n", what, SDL_GetError()); }

std::uint32_t argb(const Rgb6& entry) {
  return 0xFF000000u | (std::uint32_t{widen_component(entry.red)} << 16) |
         (std::uint32_t{widen_component(entry.green)} << 8) | widen_component(entry.blue);
}

}  // namespace

SdlDisplay::~SdlDisplay() { leave_graphics_mode(); }

bool SdlDisplay::enter_graphics_mode() {
  if (window_ != nullptr) return true;
  // The run time owns the console's events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
  window_ = SDL_CreateWindow("KELDORAN", 0, 0, desktop.w, desktop.h, SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (window_ == nullptr) {
    say_why("cannot open a window");
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    say_why("cannot draw in the window");
    return false;
  }
  // The screen is 320x200 but was shown on a 4:3 monitor.
  SDL_RenderSetLogicalSize(renderer_, screen_width, PictureShape::monitor_height);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_width,
                               screen_height);
  if (texture_ == nullptr) {
    say_why("cannot make the picture");
    return false;
  }
  return true;
}

bool SdlDisplay::lost() const { return false; }

void SdlDisplay::show(const Frame& frame) {
  pixels_ = &frame.pixels;
  palette_ = &frame.palette;
  if (texture_ == nullptr) return;
  std::array<std::uint32_t, palette_size> colours;
  for (std::size_t i = 0; i < palette_size; ++i) colours[i] = argb(frame.palette[i]);
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) == 0) {
    for (int y = 0; y < screen_height; ++y) {
      auto* line = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked) + static_cast<std::ptrdiff_t>(y) * pitch);
      const std::uint8_t* indexes = frame.pixels.data() + static_cast<std::size_t>(y) * screen_width;
      for (int x = 0; x < screen_width; ++x) line[x] = colours[indexes[x]];
    }
    SDL_UnlockTexture(texture_);
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  last_shown_ms_ = SDL_GetTicks64();
  if (!cursor_hidden_) {
    SDL_ShowCursor(SDL_DISABLE);
    cursor_hidden_ = true;
  }
}

void SdlDisplay::show_if_due(const Frame& frame) {
  if (texture_ == nullptr || SDL_GetTicks64() - last_shown_ms_ < frame_interval_ms) return;
  // Window events only: keys and a close request wait in the queue for the
  // key wait to judge.
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_SYSWMEVENT) > 0) {
    handle_window_event(&event, false);
  }
  show(frame);
}

void SdlDisplay::handle_window_event(const void* raw, bool show_now) {
  const auto& event = *static_cast<const SDL_Event*>(raw);
  if (event.type != SDL_WINDOWEVENT || !show_now || pixels_ == nullptr) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SHOWN:
      show(Frame{*pixels_, *palette_});
      break;
    default:
      break;
  }
}

void SdlDisplay::discard_keys() {
  if (window_ == nullptr) return;
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYMAPCHANGED);
}

bool SdlDisplay::key_pressed_within(int milliseconds) {
  if (window_ == nullptr) {
    SDL_Delay(static_cast<Uint32>(milliseconds));
    return false;
  }
  std::uint64_t deadline = SDL_GetTicks64() + static_cast<std::uint64_t>(milliseconds);
  for (;;) {
    std::uint64_t now = SDL_GetTicks64();
    if (now >= deadline) return false;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(deadline - now)) == 0) continue;
    // Any key, a modifier alone included; the close button counts as one.
    if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) return true;
    handle_window_event(&event, true);
  }
}

void SdlDisplay::leave_graphics_mode() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

}  // namespace keldoran
