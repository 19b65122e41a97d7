#include "headless/headless_run.hpp"

#include <memory>

#include "runtime/run_end.hpp"
#include "runtime/run_time.hpp"
#include "screen/memory_display.hpp"
#include "screen/screen.hpp"

namespace keldoran {

namespace {

class KeepScreen final : public RunWatcher {
 public:
  KeepScreen(Phase kept, HeadlessRun& run, RunWatcher* also) : kept_(kept), run_(run), also_(also) {}
  void phase_done(Phase phase, const Screen& screen) override {
    if (phase == kept_) {
      run_.pixels = screen.pixels();
      run_.palette = screen.palette();
    }
    if (also_ != nullptr) also_->phase_done(phase, screen);
  }
  void error_trapped(const RunTimeError& error) override {
    if (run_.outcome.first_trapped_error == 0) run_.outcome.first_trapped_error = error.number;
    if (also_ != nullptr) also_->error_trapped(error);
  }

 private:
  Phase kept_;
  HeadlessRun& run_;
  RunWatcher* also_;
};

// Everything a run holds, taken from the heap at once: the screen and the
// display's frame are 64 KB each.
struct HeadlessMachine {
  HeadlessMachine(const LandscapeLocation& location, Phase kept, HeadlessRun& run, RunWatcher* watcher)
      : screen(display, run_time.standard_output), keep(kept, run, watcher), viewer(run_time, screen, &keep) {
    // The report is the caller's to give, in its own words.
    run_time.standard_output.fd = -1;
    run_time.landscape_location = location;
  }
  RunTime run_time;
  MemoryDisplay display;
  Screen screen;
  KeepScreen keep;
  Viewer viewer;
};

}  // namespace

HeadlessRun run_headless(const LandscapeLocation& location, Phase kept, RunWatcher* watcher) {
  HeadlessRun run;
  auto machine = std::make_unique<HeadlessMachine>(location, kept, run, watcher);
  RunTime& run_time = machine->run_time;
  MemoryDisplay& display = machine->display;
  Screen& screen = machine->screen;
  Viewer& viewer = machine->viewer;

  StartOptions options;
  options.display = &display;
  options.echo = &screen;
  options.echo_no87 = false;
  options.console = ConsoleFlags{.input = false, .output = true};
  options.signals = std::nullopt;
  start_program(run_time, options, [&] { run_viewer(viewer); });

  if (run_time.refused_start) throw *run_time.refused_start;
  if (run_time.errors.current) throw *run_time.errors.current;
  if (run_time.ended_on_request) throw TerminationRequest{};
  run.row_count = viewer.state.row_count;
  return run;
}

}  // namespace keldoran
