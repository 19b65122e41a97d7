#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <thread>

#include "runtime/key_prompt.hpp"
#include "runtime/report.hpp"
#include "runtime/run_end.hpp"

namespace keldoran {

namespace {

// Stops of the process while the prompt has the terminal, noted by the
// handlers and acted on by the prompt's loop.
struct StopState {
  volatile std::sig_atomic_t stop_asked = 0;
  volatile std::sig_atomic_t continued = 0;
};

StopState stops;

extern "C" void note_stop(int number) {
  if (number == SIGTSTP) {
    stops.stop_asked = 1;
  } else {
    stops.continued = 1;
  }
}

// Puts the terminal into single-key mode without echo and always gives the
// mode it found back, also while the process is stopped: Ctrl-Z gives the
// shell its terminal as it was, and on continuing (after any stop) the
// prompt takes single keys again.
class SingleKeyMode {
 public:
  explicit SingleKeyMode(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = note_stop;
    stops = {};
    sigaction(SIGTSTP, &action, &old_stop_);
    sigaction(SIGCONT, &action, &old_continue_);
    active_ = enter();
  }
  ~SingleKeyMode() {
    if (!active_) return;
    leave();
    sigaction(SIGTSTP, &old_stop_, nullptr);
    sigaction(SIGCONT, &old_continue_, nullptr);
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

  // Called between looks at the keys.
  void follow_stops() {
    if (!active_) return;
    if (stops.stop_asked != 0) {
      stops.stop_asked = 0;
      leave();
      // The stop itself, as Ctrl-Z would have done without our handler.
      struct sigaction ours {};
      struct sigaction stop_now {};
      sigemptyset(&stop_now.sa_mask);
      stop_now.sa_handler = SIG_DFL;
      sigaction(SIGTSTP, &stop_now, &ours);
      raise(SIGTSTP);
      sigaction(SIGTSTP, &ours, nullptr);
      stops.continued = 1;
    }
    if (stops.continued != 0) {
      stops.continued = 0;
      enter();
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
  struct sigaction old_stop_ {};
  struct sigaction old_continue_ {};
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
  write_console(run_time, line_break);
  write_console(run_time, key_prompt_text);
  // A short pause before keys count; a sleep, so nothing spins.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    SingleKeyMode single_keys(STDIN_FILENO);
    tcflush(STDIN_FILENO, TCIFLUSH);
    EndStepsDisplay* display = run_time.display;
    if (display != nullptr && !display->in_graphics_mode()) display = nullptr;
    if (display != nullptr) display->discard_keys();
    forget_interrupts();
    for (;;) {
      single_keys.follow_stops();
      if (terminal_key_within(display != nullptr ? 10 : 100)) break;
      if (display != nullptr && display->key_pressed_within(10)) break;
      // Here even a request to end only answers the prompt: the end steps
      // are already running.
      if (poll_run_end() != RunEnd::none) break;
    }
  }
  write_console(run_time, line_break);
}

}  // namespace keldoran
