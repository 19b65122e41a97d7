#pragma once

#include <csignal>

namespace keldoran {

// Set by our signal handlers, which do nothing else; the program looks at
// them at the points where it can act on them.
struct SignalFlags {
  // Ctrl-C at the terminal. It never ends the program: it only counts as a
  // key press during the key wait.
  volatile std::sig_atomic_t interrupt = 0;
  // SIGTERM or SIGHUP: end the run through the end steps.
  volatile std::sig_atomic_t termination = 0;
};

extern SignalFlags signal_flags;

// Thrown where a termination request is noticed; the run time answers it
// with the end steps and exit status 0.
struct TerminationRequest {};

inline bool termination_requested() { return signal_flags.termination != 0; }
void check_termination();

// From the first write on: a vanished reader of standard output must not
// end the program.
void ignore_broken_pipes();

// Our signal handling for the run. Break checking goes off: SIGINT only
// sets a flag. SIGTERM and SIGHUP become requests to end. Dispositions
// belong to this process alone, so there is no system setting to put back at
// the end; ours stay until the exit, so that a late Ctrl-C or SIGTERM cannot
// turn the exit status into anything but 0.
void install_signal_handlers();

}  // namespace keldoran
