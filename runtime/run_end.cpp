#include "runtime/run_end.hpp"

#include <atomic>
#include <csignal>

#include "runtime/run_end_notes.hpp"

namespace keldoran {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

// Set by the signal handlers or the console-event handler.
struct RunEndNotes {
  volatile std::sig_atomic_t interrupt = 0;
  // Atomic: threads that guard against a stalled display read it too.
  std::atomic<int> end_asked{0};
  volatile std::sig_atomic_t interrupt_ends = 0;
};

RunEndNotes notes;

}  // namespace

void note_interrupt_or_end(bool interrupt) {
  if (interrupt && notes.interrupt_ends == 0) {
    notes.interrupt = 1;
  } else {
    notes.end_asked = 1;
  }
}

void set_interrupt_ends(InterruptIs interrupt) { notes.interrupt_ends = interrupt == InterruptIs::an_end ? 1 : 0; }

RunEnd poll_run_end() {
  if (notes.end_asked != 0) return RunEnd::end;
  if (notes.interrupt != 0) {
    notes.interrupt = 0;
    return RunEnd::key;
  }
  return RunEnd::none;
}

void forget_interrupts() { notes.interrupt = 0; }

bool end_requested() { return notes.end_asked != 0; }

void stop_if_asked_to_end() {
  if (notes.end_asked != 0) throw TerminationRequest{};
}

}  // namespace keldoran
