/*
 * Notes signals in flags and leaves acting on them to ordinary code. One handler passes Ctrl-C and
 * requests to end to the run-end notes; the other, in place between begin_noting_stops and
 * end_noting_stops, records stops and continues for take_stop_note.
 */
#include "runtime/signals.hpp"

#include <csignal>
#include <initializer_list>

#include "runtime/run_end_notes.hpp"

namespace keldoran {

namespace {

// Set by the stop handlers, which do nothing else.
struct SignalState {
  volatile std::sig_atomic_t stop_asked = 0;
  volatile std::sig_atomic_t continued = 0;
  // The stop handlers' predecessors, while stops are noted.
  struct sigaction before_stop {};
  struct sigaction before_continue {};
};

SignalState signals;

extern "C" void note_signal(int number) { note_interrupt_or_end(number == SIGINT); }

extern "C" void note_stop(int number) {
  if (number == SIGTSTP) {
    signals.stop_asked = 1;
  } else {
    signals.continued = 1;
  }
}

}  // namespace

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

void begin_noting_stops() {
  signals.stop_asked = 0;
  signals.continued = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = note_stop;
  // The old action is kept for end_noting_stops; a second begin without an end would overwrite it
  // with note_stop.
  sigaction(SIGTSTP, &action, &signals.before_stop);
  sigaction(SIGCONT, &action, &signals.before_continue);
}

void end_noting_stops() {
  sigaction(SIGTSTP, &signals.before_stop, nullptr);
  sigaction(SIGCONT, &signals.before_continue, nullptr);
}

StopNote take_stop_note() {
  if (signals.stop_asked != 0) {
    // Only the note being told is cleared, so a pending continue stays for the next call.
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
  // With the default action back, the stop takes effect here; the lines below run once the process
  // goes on.
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  signals.continued = 1;
}

void install_signal_handlers(InterruptIs interrupt) {
  // Set before the handlers go in, so that the first Ctrl-C is already taken the right way.
  set_interrupt_ends(interrupt);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or wait must return so the note is seen.
  action.sa_handler = note_signal;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
}

}  // namespace keldoran
