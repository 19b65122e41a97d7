#pragma once

#include "runtime/signals.hpp"

namespace keldoran {

// What the platform's handlers note for poll_run_end and the others in
// run_end.hpp. Safe in a signal handler and from another thread: they only
// store lock-free values.
void note_interrupt_or_end(bool interrupt);
void set_interrupt_ends(InterruptIs interrupt);

}  // namespace keldoran
