/*
 * Stands in for a window and keyboard with a copy of the pixels and a few counters, using up
 * typed-ahead keys first.
 */
#include "screen/memory_display.hpp"

namespace keldoran {

bool MemoryDisplay::enter_graphics_mode() {
  if (!has_graphics_mode_) return false;
  in_graphics_mode_ = true;
  return true;
}

// The palette is not kept.
void MemoryDisplay::show(const Frame& frame) { shown_pixels_ = frame.pixels; }

void MemoryDisplay::discard_keys() {
  discarded_keys_ += typed_ahead_;
  typed_ahead_ = 0;
}

bool MemoryDisplay::key_pressed_within(int) {
  if (typed_ahead_ > 0) --typed_ahead_;
  ++keys_taken_;
  return true;
}

}  // namespace keldoran
