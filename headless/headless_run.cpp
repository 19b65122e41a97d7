/*
 * Runs the viewer's program on a display in memory and returns what a watcher gathered on the way.
 * The watcher writes straight into the result being built: it copies the screen when the wanted
 * phase ends, notes the first trapped error, and passes each call on to the caller's own watcher.
 * An ending other than a finished run is thrown, so a result that is returned belongs to a run
 * that finished.
 */
#include "headless/headless_run.hpp"

#include <memory>

#include "runtime/run_end.hpp"
#include "screen/memory_display.hpp"
#include "viewer/program.hpp"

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
    // A number of 0 means none yet, so later errors leave the first in place.
    if (run_.outcome.first_trapped_error == 0) run_.outcome.first_trapped_error = error.number;
    if (also_ != nullptr) also_->error_trapped(error);
  }

 private:
  Phase kept_;
  HeadlessRun& run_;
  RunWatcher* also_;
};

}  // namespace

HeadlessRun run_headless(const LandscapeLocation& location, Phase kept, RunWatcher* watcher) {
  HeadlessRun run;
  KeepScreen keep(kept, run, watcher);
  // The report is the caller's to give, in its own words.
  ProgramConsole console;
  console.output_fd = -1;
  console.flags = ConsoleFlags{.input = false, .output = true};
  console.signals = std::nullopt;
  console.echo_no87 = false;
  // The display's last frame is 64 KB: not for the stack.
  auto display = std::make_unique<MemoryDisplay>();
  ProgramOutcome outcome = run_program(*display, console, location, &keep);
  switch (outcome.run.ending) {
    case RunOutcome::Ending::finished:
      break;
    case RunOutcome::Ending::error_reported:
      throw outcome.run.error;
    case RunOutcome::Ending::start_refused:
      throw outcome.run.refusal;
    case RunOutcome::Ending::end_requested:
      throw TerminationRequest{};
  }
  run.row_count = outcome.row_count;
  return run;
}

}  // namespace keldoran
