#include "runtime/signals.hpp"

#include <csignal>
#include <initializer_list>

#include "runtime/run_end.hpp"

namespace keldoran {

namespace {

// Set by the handlers, which do nothing else.
struct SignalState {
  volatile std::sig_atomic_t interrupt = 0;
  volatile std::sig_atomic_t end_asked = 0;
  volatile std::sig_atomic_t interrupt_ends = 0;
};

SignalState signals;

extern "C" void note_signal(int number) {
  if (number == SIGINT && signals.interrupt_ends == 0) {
    signals.interrupt = 1;
  } else {
    signals.end_asked = 1;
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

void stop_if_asked_to_end() {
  if (signals.end_asked != 0) throw TerminationRequest{};
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

void install_signal_handlers(InterruptIs interrupt) {
  signals.interrupt_ends = interrupt == InterruptIs::an_end ? 1 : 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or wait must return so the note is seen.
  action.sa_handler = note_signal;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
}

}  // namespace keldoran
