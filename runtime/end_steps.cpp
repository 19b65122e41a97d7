/*
 * Writes console text and ends a run in fixed order: the landscape file is closed, the key prompt
 * runs if an error is current and can be answered, and the display is given back last, since its
 * keys may answer the prompt.
 */
#include "runtime/key_prompt.hpp"
#include "runtime/run_time.hpp"

namespace keldoran {

EndStepsDisplay* display_in_use(const RunTime& run_time) {
  return run_time.display != nullptr && run_time.display->in_graphics_mode() ? run_time.display : nullptr;
}

void write_console(RunTime& run_time, std::string_view text) {
  run_time.standard_output.write(text);
  if (display_in_use(run_time) != nullptr && run_time.echo != nullptr) run_time.echo->echo_console_text(text);
}

void run_end_steps(RunTime& run_time) {
  run_time.landscape_file.close();
  // A window that is the console but never opened has no key to give.
  bool answerable = !run_time.console_is_window || display_in_use(run_time) != nullptr;
  if (run_time.errors.current && run_time.input_is_console && run_time.standard_output.is_console && answerable) {
    run_key_prompt(run_time);
  }
  if (EndStepsDisplay* display = display_in_use(run_time)) display->leave_graphics_mode();
}

void end_program(RunTime& run_time) {
  // With no current error, run_end_steps skips the key prompt.
  run_time.errors.current.reset();
  run_end_steps(run_time);
  throw ProgramEnd{};
}

}  // namespace keldoran
