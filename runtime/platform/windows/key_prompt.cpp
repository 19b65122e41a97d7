#include <windows.h>

#include "runtime/key_prompt.hpp"
#include "runtime/prompt_wait.hpp"
#include "runtime/standard_output.hpp"

namespace keldoran {

namespace {

// Single keys without echo while the prompt waits; the mode found is given
// back.
class SingleKeyMode {
 public:
  explicit SingleKeyMode(HANDLE console) : console_(console) {
    if (GetConsoleMode(console_, &saved_) == 0) return;
    active_ = SetConsoleMode(console_, saved_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) != 0;
  }
  ~SingleKeyMode() {
    if (active_) SetConsoleMode(console_, saved_);
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

 private:
  HANDLE console_;
  DWORD saved_ = 0;
  bool active_ = false;
};

// True when a key went down on the console; takes every event that came.
bool console_key_within(HANDLE console, int milliseconds) {
  if (WaitForSingleObject(console, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return false;
  INPUT_RECORD events[16];
  DWORD count = 0;
  // A console that cannot be read any more answers the prompt too, or it
  // would never end.
  if (ReadConsoleInputW(console, events, 16, &count) == 0) return true;
  for (DWORD i = 0; i < count; ++i) {
    if (events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown) return true;
  }
  return false;
}

}  // namespace

void run_key_prompt(RunTime& run_time) {
  begin_key_prompt(run_time);
  {
    // Standard input is no console when the window is the console.
    const bool from_console = !run_time.console_is_window;
    HANDLE console = from_console ? GetStdHandle(STD_INPUT_HANDLE) : INVALID_HANDLE_VALUE;
    SingleKeyMode single_keys(console);
    if (from_console) FlushConsoleInputBuffer(console);
    for (PromptWait wait(run_time);;) {
      if (from_console && console_key_within(console, wait.terminal_wait())) break;
      if (wait.answered()) break;
    }
  }
  write_console(run_time, line_break);
}

}  // namespace keldoran
