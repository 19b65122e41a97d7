#include "runtime/prompt_wait.hpp"

#include <chrono>
#include <thread>

#include "runtime/report.hpp"
#include "runtime/run_end.hpp"
#include "runtime/standard_output.hpp"

namespace keldoran {

void begin_key_prompt(RunTime& run_time) {
  write_console(run_time, line_break);
  write_console(run_time, key_prompt_text);
  // A short pause before keys count; a sleep, so nothing spins.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

PromptWait::PromptWait(RunTime& run_time) : display_(display_in_use(run_time)) {
  if (display_ != nullptr) display_->discard_keys();
  forget_interrupts();
}

int PromptWait::terminal_wait() const { return display_ != nullptr ? 10 : 100; }

bool PromptWait::answered() {
  if (display_ != nullptr && display_->key_pressed_within(10)) return true;
  // Here even a request to end only answers the prompt: the end steps are
  // already running.
  return poll_run_end() != RunEnd::none;
}

}  // namespace keldoran
