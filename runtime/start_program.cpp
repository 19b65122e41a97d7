#include <unistd.h>

#include <cstdlib>
#include <new>

#include "runtime/report.hpp"
#include "runtime/run_end.hpp"
#include "runtime/run_time.hpp"
#include "runtime/standard_descriptors.hpp"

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

void start_up(RunTime& run_time, const StartOptions& options) {
  ConsoleFlags console = options.console.value_or(find_console(STDIN_FILENO, run_time.standard_output.fd));
  run_time.input_is_console = console.input;
  run_time.standard_output.is_console = console.output;
  run_time.console_is_window = console.is_window;
  if (options.signals) install_signal_handlers(*options.signals);
}

void refuse_start(RunTime& run_time, const StartupError& error) {
  run_time.refused_start = error;
  run_time.standard_output.write(format_report(error).view());
}

// The report of an error that ends the run; the end steps follow.
void report(RunTime& run_time, const RunTimeError& error) {
  run_time.errors.current = error;
  run_time.errors.handler_running = false;
  reset_real_arithmetic();
  write_console(run_time, format_report(error).view());
}

// Every way out of the run comes here: the catches below only decide what
// is reported. A refused start-up has nothing to return and asks nothing,
// so only its files are closed.
void finish(RunTime& run_time) {
  if (run_time.refused_start) {
    run_time.landscape_file.close();
    return;
  }
  run_end_steps(run_time);
}

}  // namespace

int start_program(RunTime& run_time, const StartOptions& options, const std::function<void()>& run_viewer) {
  keep_standard_descriptors_open();
  run_time.display = options.display;
  run_time.echo = options.echo;
  ignore_broken_pipes();
  reset_real_arithmetic();
  if (options.echo_no87) echo_no87(run_time.standard_output);
  // Before anything that can throw: with no memory left, not even an
  // exception could be had to tell it, so this refusal is told at once.
  if (!run_time.strings.obtain()) {
    refuse_start(run_time, startup_out_of_memory);
    finish(run_time);
    return EXIT_SUCCESS;
  }
  try {
    start_up(run_time, options);
    run_viewer();
    return EXIT_SUCCESS;
  } catch (const ProgramEnd&) {
    // end_program has run the end steps.
    return EXIT_SUCCESS;
  } catch (const RunTimeError& error) {
    report(run_time, error);
  } catch (const std::bad_alloc&) {
    // The system refused memory beyond the working memory taken at start.
    report(run_time, RunTimeError{error::out_of_memory, 0});
  } catch (const StartupError& error) {
    refuse_start(run_time, error);
  } catch (const TerminationRequest&) {
    run_time.errors.current.reset();
    run_time.ended_on_request = true;
  }
  finish(run_time);
  return EXIT_SUCCESS;
}

}  // namespace keldoran
