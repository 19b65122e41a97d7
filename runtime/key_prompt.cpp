#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/key_prompt.hpp"
#include "runtime/prompt_wait.hpp"
#include "runtime/standard_output.hpp"
#include "runtime/signals.hpp"

namespace keldoran {

namespace {

// Puts the terminal into single-key mode without echo and always gives the
// mode it found back, also while the process is stopped: Ctrl-Z gives the
// shell its terminal as it was, and on continuing (after any stop) the
// prompt takes single keys again.
class SingleKeyMode {
 public:
  explicit SingleKeyMode(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    active_ = enter();
    if (active_) begin_noting_stops();
  }
  ~SingleKeyMode() {
    if (!active_) return;
    leave();
    end_noting_stops();
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

  // Called between looks at the keys.
  void follow_stops() {
    if (!active_) return;
    for (StopNote note = take_stop_note(); note != StopNote::none; note = take_stop_note()) {
      if (note == StopNote::stop_asked) {
        leave();
        stop_now();
      } else {
        enter();
      }
    }
  }

 private:
  bool enter() {
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  void leave() { tcsetattr(fd_, TCSANOW, &saved_); }

  int fd_;
  struct termios saved_ {};
  bool active_ = false;
};

// True when a key can be read from the terminal; consumes it.
bool terminal_key_within(int milliseconds) {
  struct pollfd ready {STDIN_FILENO, POLLIN, 0};
  if (poll(&ready, 1, milliseconds) <= 0) return false;
  char key;
  ssize_t count = read(STDIN_FILENO, &key, 1);
  if (count < 0 && errno == EINTR) return false;
  // End of input or a hung-up terminal answers the prompt too, or it would
  // never end.
  return true;
}

}  // namespace

void run_key_prompt(RunTime& run_time) {
  begin_key_prompt(run_time);
  {
    // Standard input is no terminal when the window is the console.
    const bool from_terminal = !run_time.console_is_window;
    SingleKeyMode single_keys(from_terminal ? STDIN_FILENO : -1);
    if (from_terminal) tcflush(STDIN_FILENO, TCIFLUSH);
    for (PromptWait wait(run_time);;) {
      single_keys.follow_stops();
      if (from_terminal && terminal_key_within(wait.terminal_wait())) break;
      if (wait.answered()) break;
    }
  }
  write_console(run_time, line_break);
}

}  // namespace keldoran
