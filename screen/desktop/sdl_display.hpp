#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/desktop/stall_guard.hpp"
#include "screen/desktop/x11_picture.hpp"
#include "screen/display.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace keldoran {

// The real display: a full-screen SDL2 window showing the 320x200 screen
// at 4:3, and its keyboard, on X11 or Wayland.
class SdlDisplay final : public Display {
 public:
  SdlDisplay() = default;
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  bool enter_graphics_mode() override;
  bool in_graphics_mode() const override { return window_ != nullptr; }
  void show(const Frame& frame) override;
  void show_if_due(const Frame& frame) override;
  void discard_keys() override;
  bool key_pressed_within(int milliseconds) override;
  void leave_graphics_mode() override;

 private:
  bool start_x11(const std::string& name, std::vector<std::string>& failures);
  bool start_wayland(const std::string& name, std::vector<std::string>& failures);
  // The hints every desktop takes, before SDL's video starts.
  static void set_common_hints();
  bool start_video(const char* driver);
  bool open_window(bool on_x11);
  bool open_x11_window(int width, int height);
  // The viewer's window at (0, 0) with SDL's window flags; false after
  // telling why.
  bool create_window(int width, int height, std::uint32_t flags);
  // The renderer and the texture for the window; false after telling why.
  bool make_picture();
  // Destroys the picture, the window and SDL's video, or only forgets them.
  void close_sdl(bool destroy);
  // The frame over a black window, not yet sent.
  void draw_picture(const Frame& frame);
  // Once a frame is on the screen.
  void hide_cursor_once();
  void handle_window_event(const void* sdl_event, bool show_now);
  // The last frame again once the window is shown, exposed or resized.
  void show_again_after(const void* sdl_event);
  // Notes the window's first map and Expose, whoever takes the event.
  void note_window_event(const void* sdl_event);
  // True when the window's size changed during the wait.
  bool wait_until_exposed();
  void draw(const Frame& frame);
  void present();
  bool lost() const;
  // A picture to draw on: the X server's, or SDL's renderer and texture.
  bool has_picture() const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
#ifndef _WIN32
  X11Picture x11_picture_;
#endif
  const Raster* pixels_ = nullptr;
  const Palette* palette_ = nullptr;
  std::uint64_t last_shown_ms_ = 0;
  bool on_x11_ = false;
  // Without a window manager nobody else fits the window to the desktop.
  bool fitted_by_us_ = false;
  bool cursor_hidden_ = false;
  // Mapped by us as a full-screen window, without waiting for the window
  // manager; the first frame waits for the window's first Expose.
  bool mapped_by_us_ = false;
  bool awaiting_expose_ = false;
  std::uint64_t mapped_at_ms_ = 0;
  bool whole_surface_due_ = false;
  // A request to end is answered within this time even while the X
  // library waits for a server.
  StallGuard stall_guard_{std::chrono::milliseconds(700)};
};

}  // namespace keldoran
