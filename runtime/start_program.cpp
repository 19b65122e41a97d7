#include <unistd.h>

#include <cstdlib>
#include <new>

#include "runtime/report.hpp"
#include "runtime/run_time.hpp"

namespace keldoran {

namespace {

constexpr StartupError startup_out_of_memory{"Out of memory"};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A non-blank NO87 entry is echoed, without its leading blanks, before
// anything else is written.
void echo_no87(const StandardOutput& out) {
  const char* value = std::getenv("NO87");
  if (value == nullptr) return;
  std::string_view text = value;
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  bool all_blank = true;
  for (char c : text) all_blank = all_blank && is_blank(c);
  if (all_blank) return;
  out.write(text);
  out.write(line_break);
}

void report(RunTime& run_time, const RunTimeError& error) {
  run_time.current_error = error;
  run_time.trap.handler_running = false;
  reset_real_arithmetic();
  write_console(run_time, format_report(error));
  run_end_steps(run_time);
}

}  // namespace

int start_program(RunTime& run_time, UsedDisplay* display, const std::function<void()>& run_viewer) {
  run_time.display = display;
  ignore_broken_pipes();
  try {
    reset_real_arithmetic();
    echo_no87(run_time.standard_output);
    if (!run_time.strings.obtain()) throw startup_out_of_memory;
    run_time.input_is_console = isatty(STDIN_FILENO) == 1;
    run_time.standard_output.is_console = isatty(run_time.standard_output.fd) == 1;
    install_signal_handlers();
    run_viewer();
  } catch (const ProgramEnd&) {
  } catch (const RunTimeError& error) {
    report(run_time, error);
  } catch (const std::bad_alloc&) {
    // The system refused memory beyond the working memory taken at start.
    report(run_time, RunTimeError{error::out_of_memory, 0});
  } catch (const StartupError& error) {
    // A refused start-up has nothing to return and asks nothing.
    run_time.standard_output.write(format_report(error));
    run_time.landscape_file.close();
  } catch (const TerminationRequest&) {
    run_time.current_error.reset();
    run_end_steps(run_time);
  }
  return EXIT_SUCCESS;
}

}  // namespace keldoran
