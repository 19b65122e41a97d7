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

RunOutcome refuse_start(RunTime& run_time, const StartupError& error) {
  run_time.standard_output.write(format_report(error).view());
  return RunOutcome{.ending = RunOutcome::Ending::start_refused, .refusal = error};
}

// The report of an error that ends the run; the end steps follow.
RunOutcome report(RunTime& run_time, const RunTimeError& error) {
  run_time.errors.current = error;
  run_time.errors.handler_running = false;
  reset_real_arithmetic();
  write_console(run_time, format_report(error).view());
  return RunOutcome{.ending = RunOutcome::Ending::error_reported, .error = error};
}

// Every way out of the run comes here: the catches below only decide what
// is reported. A refused start-up has nothing to return and asks nothing,
// so only its files are closed.
RunOutcome finish(RunTime& run_time, const RunOutcome& outcome) {
  if (outcome.ending == RunOutcome::Ending::start_refused) {
    run_time.landscape_file.close();
  } else {
    run_end_steps(run_time);
  }
  return outcome;
}

}  // namespace

RunOutcome start_program(RunTime& run_time, const StartOptions& options, const std::function<void()>& run_viewer) {
  keep_standard_descriptors_open();
  run_time.display = options.display;
  run_time.echo = options.echo;
  ignore_broken_pipes();
  reset_real_arithmetic();
  if (options.echo_no87) echo_no87(run_time.standard_output);
  // Before anything that can throw: with no memory left, not even an
  // exception could be had to tell it, so this refusal is told at once.
  if (!run_time.strings.obtain()) return finish(run_time, refuse_start(run_time, startup_out_of_memory));
  RunOutcome outcome;
  try {
    start_up(run_time, options);
    run_viewer();
    return outcome;
  } catch (const ProgramEnd&) {
    // end_program has run the end steps.
    return outcome;
  } catch (const RunTimeError& error) {
    outcome = report(run_time, error);
  } catch (const std::bad_alloc&) {
    // The system refused memory beyond the working memory taken at start.
    outcome = report(run_time, RunTimeError{error::out_of_memory, 0});
  } catch (const StartupError& error) {
    outcome = refuse_start(run_time, error);
  } catch (const TerminationRequest&) {
    run_time.errors.current.reset();
    outcome.ending = RunOutcome::Ending::end_requested;
  }
  return finish(run_time, outcome);
}

}  // namespace keldoran
