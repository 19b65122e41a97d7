#pragma once

#include <cstdint>

#include "runtime/input_file.hpp"
#include "screen/frame.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

// A whole run of the viewer without a window: how loading went and the
// screen as it stood after one phase.
struct HeadlessRun {
  std::int16_t row_count = 0;
  LoadingOutcome outcome;
  Raster pixels{};
  Palette palette{};
};

// Runs every phase on an in-memory display whose key wait ends at once, with
// the caption drawn as on a terminal, and keeps the screen after `kept`.
// `observer`, when given, is told of every phase too. A landscape that cannot
// be opened raises its run-time error; storage that cannot be had, a start-up
// error.
HeadlessRun run_headless(const LandscapeLocation& location, Phase kept, PhaseObserver* observer = nullptr);

}  // namespace keldoran
