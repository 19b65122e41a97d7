#pragma once

#include <cstdlib>
#include <functional>
#include <optional>

#include "runtime/console.hpp"
#include "runtime/end_steps_display.hpp"
#include "runtime/error_trap.hpp"
#include "runtime/errors.hpp"
#include "runtime/input_file.hpp"
#include "runtime/signals.hpp"
#include "runtime/standard_output.hpp"
#include "runtime/string_storage.hpp"

namespace keldoran {

// How a run starts. The program takes the defaults; the tools and tests
// run the same start-up with what they cannot use switched off.
struct StartOptions {
  EndStepsDisplay* display = nullptr;
  ScreenEcho* echo = nullptr;
  bool echo_no87 = true;
  // Asked of the system when not given.
  std::optional<ConsoleFlags> console;
  // Whether to install our signal handlers, and what Ctrl-C means then.
  std::optional<InterruptIs> signals = InterruptIs::a_key;
};

// The run time's state for the whole run.
struct RunTime {
  ErrorState errors;
  StandardOutput standard_output;
  bool input_is_console = false;
  // The console is the window: the key prompt takes its key there only.
  bool console_is_window = false;
  StringStorage strings;
  LandscapeLocation landscape_location;
  InputFile landscape_file;
  EndStepsDisplay* display = nullptr;
  ScreenEcho* echo = nullptr;
};

// How a run ended.
struct RunOutcome {
  enum class Ending {
    // The program's own end.
    finished,
    // An error was reported; the end steps ran.
    error_reported,
    // Start-up was refused: reported, nothing asked, nothing drawn.
    start_refused,
    // A request to end was answered with the end steps.
    end_requested,
  };
  Ending ending = Ending::finished;
  // The reported error, when the ending is error_reported.
  RunTimeError error{};
  // The refusal, when the ending is start_refused.
  StartupError refusal{};
  // The program's exit status: always 0.
  int exit_status = EXIT_SUCCESS;
};

// Thrown by end_program once the end steps have run; start_program
// answers it with exit status 0.
struct ProgramEnd {};

// Start-up, then `run_viewer`, with the one catch that reports untrapped
// errors and runs the end steps.
RunOutcome start_program(RunTime& run_time, const StartOptions& options, const std::function<void()>& run_viewer);

// The program's normal end: the end steps with no current error.
[[noreturn]] void end_program(RunTime& run_time);

// Close files, key prompt after an error on a terminal, return the display.
void run_end_steps(RunTime& run_time);

// The display while it is in graphics mode; null otherwise.
EndStepsDisplay* display_in_use(const RunTime& run_time);

// Writes to standard output, and shows the same text on the display in use.
void write_console(RunTime& run_time, std::string_view text);

}  // namespace keldoran
