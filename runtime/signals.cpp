#include "runtime/signals.hpp"

#include <atomic>
#include <csignal>
#include <initializer_list>

#include "runtime/run_end.hpp"

namespace keldoran {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

// Set by the handlers, which do nothing else.
struct SignalState {
  volatile std::sig_atomic_t interrupt = 0;
  // Atomic: threads that guard against a stalled display read it too.
  std::atomic<int> end_asked{0};
  volatile std::sig_atomic_t interrupt_ends = 0;
  volatile std::sig_atomic_t stop_asked = 0;
  volatile std::sig_atomic_t continued = 0;
  // The stop handlers' predecessors, while stops are noted.
  struct sigaction before_stop {};
  struct sigaction before_continue {};
};

SignalState signals;

extern "C" void note_signal(int number) {
  if (number == SIGINT && signals.interrupt_ends == 0) {
    signals.interrupt = 1;
  } else {
    signals.end_asked = 1;
  }
}

extern "C" void note_stop(int number) {
  if (number == SIGTSTP) {
    signals.stop_asked = 1;
  } else {
    signals.continued = 1;
  }
}

}  // namespace

RunEnd poll_run_end() {
  if (signals.end_asked != 0) return RunEnd::end;
  if (signals.interrupt != 0) {
    signals.interrupt = 0;
    return RunEnd::key;
  }
  return RunEnd::none;
}

void forget_interrupts() { signals.interrupt = 0; }

bool end_requested() { return signals.end_asked != 0; }

void stop_if_asked_to_end() {
  if (signals.end_asked != 0) throw TerminationRequest{};
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

void begin_noting_stops() {
  signals.stop_asked = 0;
  signals.continued = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = note_stop;
  sigaction(SIGTSTP, &action, &signals.before_stop);
  sigaction(SIGCONT, &action, &signals.before_continue);
}

void end_noting_stops() {
  sigaction(SIGTSTP, &signals.before_stop, nullptr);
  sigaction(SIGCONT, &signals.before_continue, nullptr);
}

StopNote take_stop_note() {
  if (signals.stop_asked != 0) {
    signals.stop_asked = 0;
    return StopNote::stop_asked;
  }
  if (signals.continued != 0) {
    signals.continued = 0;
    return StopNote::continued;
  }
  return StopNote::none;
}

void stop_now() {
  struct sigaction ours {};
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  signals.continued = 1;
}

void install_signal_handlers(InterruptIs interrupt) {
  signals.interrupt_ends = interrupt == InterruptIs::an_end ? 1 : 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or wait must return so the note is seen.
  action.sa_handler = note_signal;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
}

}  // namespace keldoran
