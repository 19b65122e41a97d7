#pragma once

#include <cstdint>
#include <optional>

#include "runtime/input_file.hpp"
#include "runtime/run_time.hpp"
#include "screen/display.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

// What the run talks to besides its display.
struct ProgramConsole {
  // Standard output: the report, the caption and the key prompt; -1
  // writes nothing.
  int output_fd = 1;
  // Whether standard input and output are the terminal; asked of the
  // system when not given.
  std::optional<ConsoleFlags> flags;
  // Whether to install our signal handlers, and what Ctrl-C means then.
  std::optional<InterruptIs> signals = InterruptIs::a_key;
  // Whether a NO87 entry is echoed first.
  bool echo_no87 = true;
};

// What a whole run of the program did.
struct ProgramOutcome {
  RunOutcome run;
  // Rows the loading phase drew; 0 when it did not end.
  std::int16_t row_count = 0;
  // The screen's palette as the run left it.
  Palette palette{};
};

// The program, wired once: builds the run time, the screen and the viewer
// for `display` and `console`, and runs the program to its end. Storage for
// them that cannot be had is the start-up refusal "Out of memory".
ProgramOutcome run_program(Display& display, const ProgramConsole& console, const LandscapeLocation& landscape = {},
                           RunWatcher* watcher = nullptr);

}  // namespace keldoran
