#include "runtime/signals.hpp"

#include <initializer_list>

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

void ignore_broken_pipes() { signal(SIGPIPE, SIG_IGN); }

void install_signal_handlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or wait must return so the flag is seen.
  action.sa_handler = note_signal;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

}  // namespace keldoran
