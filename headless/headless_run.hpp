#pragma once

#include <cstdint>
#include <memory>

#include "runtime/input_file.hpp"
#include "screen/frame.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

// How loading ended, for the tools that tell it.
struct LoadingOutcome {
  // The first error the trap took; 0 when none did.
  std::uint8_t first_trapped_error = 0;
  // No error ended loading: the row counter reached its limit.
  bool stopped_at_row_limit() const { return first_trapped_error == 0; }
};

// A screen's pixels kept on the heap: a run and its copies must not fill the
// stack, which a tight memory limit leaves small. Reads like a Raster.
class HeapRaster {
 public:
  HeapRaster() : pixels_(std::make_unique<Raster>()) {}
  HeapRaster(const HeapRaster& other) : pixels_(std::make_unique<Raster>(*other.pixels_)) {}
  HeapRaster& operator=(const HeapRaster& other) {
    *pixels_ = *other.pixels_;
    return *this;
  }
  HeapRaster& operator=(const Raster& pixels) {
    *pixels_ = pixels;
    return *this;
  }
  HeapRaster(HeapRaster&&) = default;
  HeapRaster& operator=(HeapRaster&&) = default;

  operator const Raster&() const { return *pixels_; }
  std::uint8_t operator[](std::size_t i) const { return (*pixels_)[i]; }
  Raster::const_iterator begin() const { return pixels_->begin(); }
  Raster::const_iterator end() const { return pixels_->end(); }
  friend bool operator==(const HeapRaster& a, const HeapRaster& b) { return *a.pixels_ == *b.pixels_; }

 private:
  std::unique_ptr<Raster> pixels_;
};

// A whole run of the viewer without a window: how loading went and the
// screen as it stood after one phase.
struct HeadlessRun {
  std::int16_t row_count = 0;
  LoadingOutcome outcome;
  HeapRaster pixels;
  Palette palette{};
};

// Runs the program's own start-up and every phase on an in-memory display
// whose key wait ends at once, with the caption drawn as on a terminal, and
// keeps the screen after `kept`. `watcher`, when given, is told of every
// phase too. Nothing is written to standard output and no signal handler is
// installed. A landscape that cannot be opened raises its run-time error;
// storage that cannot be had, a start-up error; a request to end,
// TerminationRequest.
HeadlessRun run_headless(const LandscapeLocation& location, Phase kept, RunWatcher* watcher = nullptr);

}  // namespace keldoran
