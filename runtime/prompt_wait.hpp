#pragma once

#include "runtime/end_steps_display.hpp"
#include "runtime/run_time.hpp"

namespace keldoran {

// Shows the key prompt and pauses briefly before keys count.
void begin_key_prompt(RunTime& run_time);

// What answers the key prompt besides the terminal: a key on the window
// while it shows graphics, or any signal. Keys and Ctrl-Cs from before the
// wait are dropped.
class PromptWait {
 public:
  explicit PromptWait(RunTime& run_time);
  // How long one look at the terminal may wait.
  int terminal_wait() const;
  // Looks at the window and the signals.
  bool answered();

 private:
  EndStepsDisplay* display_;
};

}  // namespace keldoran
