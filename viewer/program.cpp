#include "viewer/program.hpp"

#include <memory>
#include <new>

#include "screen/screen.hpp"

namespace keldoran {

namespace {

// Everything a run holds, taken from the heap at once: the screen alone is
// 64 KB, more than a tight memory limit leaves the stack.
struct Machine {
  Machine(Display& display, const ProgramConsole& console, const LandscapeLocation& landscape,
          RunWatcher* watcher)
      : screen(display, run_time.standard_output), viewer(run_time, screen, watcher) {
    run_time.standard_output.fd = console.output_fd;
    run_time.landscape_location = landscape;
  }
  RunTime run_time;
  Screen screen;
  Viewer viewer;
};

}  // namespace

ProgramOutcome run_program(Display& display, const ProgramConsole& console, const LandscapeLocation& landscape,
                           RunWatcher* watcher) {
  StartOptions options;
  options.echo_no87 = console.echo_no87;
  options.console = console.flags;
  options.signals = console.signals;
  std::unique_ptr<Machine> machine;
  try {
    machine = std::make_unique<Machine>(display, console, landscape, watcher);
  } catch (const std::bad_alloc&) {
    // Refused as the run time refuses when its working memory cannot be
    // had: after the start-up's first steps, with nothing drawn.
    RunTime run_time;
    run_time.standard_output.fd = console.output_fd;
    return {.run = start_program(run_time, options, [] { throw StartupError{"Out of memory"}; })};
  }
  options.display = &display;
  options.echo = &machine->screen;
  Viewer& viewer = machine->viewer;
  ProgramOutcome outcome;
  outcome.run = start_program(machine->run_time, options, [&] { run_viewer(viewer); });
  outcome.row_count = viewer.state.row_count;
  outcome.palette = machine->screen.palette();
  return outcome;
}

}  // namespace keldoran
