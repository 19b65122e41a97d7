#include "runtime/run_time.hpp"

namespace keldoran {

void write_console(RunTime& run_time, std::string_view text) {
  run_time.standard_output.write(text);
  if (UsedDisplay* display = display_in_use(run_time)) display->echo_console_text(text);
}

void run_end_steps(RunTime& run_time) {
  run_time.landscape_file.close();
  if (run_time.current_error && run_time.input_is_console && run_time.standard_output.is_console) {
    run_key_prompt(run_time);
  }
  if (UsedDisplay* display = display_in_use(run_time)) display->return_display();
}

void end_program(RunTime& run_time) {
  run_time.current_error.reset();
  run_end_steps(run_time);
  throw ProgramEnd{};
}

}  // namespace keldoran
