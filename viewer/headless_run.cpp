/*
 * Runs the viewer against an in-memory display and copies its screen when the wanted phase reports
 * done; the row count and loading outcome are read from the viewer once the run is over.
 */
#include "viewer/headless_run.hpp"

#include "runtime/run_time.hpp"
#include "screen/memory_display.hpp"
#include "screen/screen.hpp"

namespace keldoran {

namespace {

class KeepScreen final : public PhaseObserver {
 public:
  KeepScreen(Phase kept, HeadlessRun& run, PhaseObserver* also) : kept_(kept), run_(run), also_(also) {}
  void phase_done(Phase phase, const Screen& screen) override {
    // Copied at this moment because later phases go on drawing on the same screen.
    if (phase == kept_) {
      run_.pixels = screen.pixels();
      run_.palette = screen.palette();
    }
    if (also_ != nullptr) also_->phase_done(phase, screen);
  }

 private:
  Phase kept_;
  HeadlessRun& run_;
  PhaseObserver* also_;
};

}  // namespace

HeadlessRun run_headless(const LandscapeLocation& location, Phase kept, PhaseObserver* observer) {
  HeadlessRun run;
  RunTime run_time;
  if (!run_time.strings.obtain()) throw StartupError{"Out of memory"};
  run_time.standard_output.is_console = true;
  MemoryDisplay display;
  Screen screen(display, run_time.standard_output);
  run_time.display = &screen;
  KeepScreen keep(kept, run, observer);
  Viewer viewer(run_time, screen, location, &keep);
  try {
    run_viewer(viewer);
  } catch (const ProgramEnd&) {
  }
  run.row_count = viewer.state.row_count;
  run.outcome = viewer.outcome;
  return run;
}

}  // namespace keldoran
