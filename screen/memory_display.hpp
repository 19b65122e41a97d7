#pragma once

#include <optional>

#include "screen/display.hpp"

namespace keldoran {

// A display with no window: it keeps a real copy of the last frame shown and
// takes scripted keys, so every drawing path runs without a screen. A key
// always comes as soon as one is awaited.
class MemoryDisplay final : public Display {
 public:
  // A display that lacks the 256-colour mode.
  void remove_graphics_mode() { has_graphics_mode_ = false; }
  // A key pressed now, before any wait: typed ahead.
  void type_ahead() { ++typed_ahead_; }

  bool enter_graphics_mode() override;
  void show(const Frame& frame) override;
  // Only frames shown outright are kept: a copy per landscape row would cost
  // more than the load.
  void show_if_due(const Frame&) override {}
  void discard_keys() override;
  bool key_pressed_within(int milliseconds) override;
  void leave_graphics_mode() override { in_graphics_mode_ = false; }

  bool in_graphics_mode() const override { return in_graphics_mode_; }
  const std::optional<Raster>& shown_pixels() const { return shown_pixels_; }
  int discarded_keys() const { return discarded_keys_; }
  int keys_taken() const { return keys_taken_; }

 private:
  bool has_graphics_mode_ = true;
  bool in_graphics_mode_ = false;
  int typed_ahead_ = 0;
  int discarded_keys_ = 0;
  int keys_taken_ = 0;
  std::optional<Raster> shown_pixels_;
};

}  // namespace keldoran
