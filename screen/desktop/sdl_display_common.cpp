// What the SDL display does alike on every desktop: the picture it makes,
// draws and closes, the frames while the screen changes, and the key wait.
#include <SDL.h>

#include <cstdio>

#include "picture/picture_shape.hpp"
#include "screen/desktop/sdl_display.hpp"
#include "screen/desktop/sdl_failure.hpp"

namespace keldoran {

namespace {

// While the screen changes, a frame at most this often.
constexpr std::uint64_t frame_interval_ms = 30;

std::uint32_t argb(const Rgb6& entry) { return 0xFF000000u | packed_rgb(entry); }

}  // namespace

void say_why(const char* what) { std::fprintf(stderr, "keldoran: %s: %s\n", what, SDL_GetError()); }

SdlDisplay::~SdlDisplay() { leave_graphics_mode(); }

void SdlDisplay::set_common_hints() {
  // The run time owns the signals and the console's events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Measured on machines without a GPU, the software renderer shows the first
  // frame in about 45 ms against 170-300 ms for OpenGL, and a 320x200 frame
  // costs it well under a millisecond.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

bool SdlDisplay::create_window(int width, int height, std::uint32_t flags) {
  window_ = SDL_CreateWindow("KELDORAN", 0, 0, width, height, flags);
  if (window_ != nullptr) return true;
  say_why("cannot open a window");
  return false;
}

bool SdlDisplay::make_picture() {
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

void SdlDisplay::close_sdl(bool destroy) {
  if (destroy) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_Quit();
    }
  }
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlDisplay::draw_picture(const Frame& frame) {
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
}

void SdlDisplay::hide_cursor_once() {
  // Hiding the cursor loads the cursor theme: after the first frame, not
  // before it.
  if (cursor_hidden_ || lost()) return;
  SDL_ShowCursor(SDL_DISABLE);
  cursor_hidden_ = true;
}

void SdlDisplay::show_again_after(const void* sdl_event) {
  const auto& event = *static_cast<const SDL_Event*>(sdl_event);
  if (event.type != SDL_WINDOWEVENT || pixels_ == nullptr) return;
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

void SdlDisplay::show_if_due(const Frame& frame) {
  if (!has_picture() || lost() || SDL_GetTicks64() - last_shown_ms_ < frame_interval_ms) return;
  // Window events only: keys and a close request wait in the queue for the
  // key wait to judge.
  SDL_PumpEvents();
  SDL_Event event;
  while (!lost() && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_SYSWMEVENT) > 0) {
    handle_window_event(&event, false);
  }
  show(frame);
}

void SdlDisplay::discard_keys() {
  if (window_ == nullptr || lost()) return;
  // Pumping first brings keys typed ahead into the queue, so they go too. A
  // close request stays.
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
    // A display that is gone ends the wait as a key would: nobody can press
    // one any more.
    if (lost()) return true;
    std::uint64_t now = SDL_GetTicks64();
    if (now >= deadline) return false;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(deadline - now)) == 0) continue;
    if (lost()) return true;
    // Any key, a modifier alone included; the close button counts as one,
    // and so does a Wayland compositor that went away.
    if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) return true;
    handle_window_event(&event, true);
  }
}

}  // namespace keldoran
