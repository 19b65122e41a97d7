#pragma once

#include <optional>

#include "runtime/conversions.hpp"
#include "runtime/errors.hpp"

namespace keldoran {

// The error path's state: the current error and the program's only trap,
// armed around the loading loop.
struct ErrorState {
  std::optional<RunTimeError> current;
  bool trap_armed = false;
  bool handler_running = false;
};

// The trap armed for the guard's lifetime: disarmed however the stretch
// ends, an error passed on included.
class ArmedTrap {
 public:
  explicit ArmedTrap(ErrorState& errors) : errors_(errors) { errors_.trap_armed = true; }
  ~ArmedTrap() { errors_.trap_armed = false; }
  ArmedTrap(const ArmedTrap&) = delete;
  ArmedTrap& operator=(const ArmedTrap&) = delete;

 private:
  ErrorState& errors_;
};

// Runs one step of the trapped stretch. An ordinary error that the trap
// takes (armed, handler not running) goes to `handler`; then the error is
// cleared and execution resumes after the step. Any other error goes on to
// the report. Unwinding has abandoned the step and released its temporaries.
template <class Step, class Handler>
void run_trapped_step(ErrorState& errors, Step&& step, Handler&& handler) {
  try {
    step();
  } catch (const RunTimeError& error) {
    if (!errors.trap_armed || errors.handler_running) throw;
    errors.current = error;
    reset_real_arithmetic();
    errors.handler_running = true;
    handler(error);
    errors.current.reset();
    errors.handler_running = false;
  }
}

}  // namespace keldoran
