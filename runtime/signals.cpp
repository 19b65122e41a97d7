#include "runtime/signals.hpp"

namespace keldoran {

SignalFlags signal_flags;

namespace {

extern "C" void note_signal(int number) {
  if (number == SIGINT) {
    signal_flags.interrupt = 1;
  } else {
    signal_flags.termination = 1;
  }
}

}  // namespace

void check_termination() {
  if (termination_requested()) throw TerminationRequest{};
}

void SignalGuard::install() {
  if (installed_) return;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or wait must return so the flag is seen.
  action.sa_handler = note_signal;
  sigaction(SIGINT, &action, &saved_interrupt_);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  installed_ = true;
}

void SignalGuard::restore_break_setting() {
  if (!installed_) return;
  sigaction(SIGINT, &saved_interrupt_, nullptr);
  installed_ = false;
}

}  // namespace keldoran
