#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "runtime/conversions.hpp"
#include "runtime/errors.hpp"
#include "runtime/input_file.hpp"
#include "runtime/signals.hpp"
#include "runtime/standard_output.hpp"
#include "runtime/string_storage.hpp"

namespace keldoran {

// What the end steps need of the display the program used.
class UsedDisplay {
 public:
  virtual ~UsedDisplay() = default;
  virtual bool display_used() const = 0;
  // Standard output was the screen itself on the original, so the report
  // and the key prompt show on the display as well.
  virtual void echo_console_text(std::string_view bytes) = 0;
  virtual void discard_typed_keys() = 0;
  // Waits up to `milliseconds` for a key-down on the display.
  virtual bool key_pressed_within(int milliseconds) = 0;
  virtual void return_display() = 0;
};

// The only trap the program has, armed around the loading loop.
struct ErrorTrap {
  bool armed = false;
  bool handler_running = false;
};

// The run time's state for the whole run.
struct RunTime {
  std::optional<RunTimeError> current_error;
  ErrorTrap trap;
  StandardOutput standard_output;
  bool input_is_console = false;
  StringStorage strings;
  InputFile landscape_file;
  UsedDisplay* display = nullptr;
};

// Thrown by end_program once the end steps have run; start_program
// answers it with exit status 0.
struct ProgramEnd {};

// Start-up, then `run_viewer`, with the one catch that reports untrapped
// errors and runs the end steps. Gives the exit status, always 0.
int start_program(RunTime& run_time, UsedDisplay* display, const std::function<void()>& run_viewer);

// The program's normal end: the end steps with no current error.
[[noreturn]] void end_program(RunTime& run_time);

// Close files, key prompt after an error on a terminal, return the display.
void run_end_steps(RunTime& run_time);

// The display the run has switched to its graphics mode, or none.
inline UsedDisplay* display_in_use(const RunTime& run_time) {
  return run_time.display != nullptr && run_time.display->display_used() ? run_time.display : nullptr;
}

// Writes to standard output, and shows the same text on the display in use.
void write_console(RunTime& run_time, std::string_view text);

// The key prompt after a reported error, on a terminal.
void run_key_prompt(RunTime& run_time);

// Runs one step of the trapped stretch. An ordinary error that the trap
// takes (armed, handler not running) goes to `handler`; then the error is
// cleared and execution resumes after the step. Any other error goes on to
// the report. Unwinding has abandoned the step and released its temporaries.
template <class Step, class Handler>
void run_trapped_step(RunTime& run_time, Step&& step, Handler&& handler) {
  try {
    step();
  } catch (const RunTimeError& error) {
    if (!run_time.trap.armed || run_time.trap.handler_running) throw;
    run_time.current_error = error;
    reset_real_arithmetic();
    run_time.trap.handler_running = true;
    handler(error);
    run_time.current_error.reset();
    run_time.trap.handler_running = false;
  }
}

}  // namespace keldoran
