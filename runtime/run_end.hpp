#pragma once

namespace keldoran {

// What the signals that arrived since the last look ask of the run.
enum class RunEnd {
  none,
  // Ctrl-C: counts as a key press where the program waits for one, and
  // means nothing anywhere else.
  key,
  // A request to end the run through the end steps.
  end,
};

// Looked at where the program can act on it: between landscape rows, in
// the key wait and in the key prompt. A Ctrl-C is taken by the look that
// sees it; a request to end stays.
RunEnd poll_run_end();

// A wait begins: a Ctrl-C from before it is as stale as a key typed ahead.
void forget_interrupts();

// Thrown where a request to end is noticed; the run time answers it with
// the end steps.
struct TerminationRequest {};

// Whether the run has been asked to end, without taking anything.
bool end_requested();

// Throws TerminationRequest when the run has been asked to end.
void stop_if_asked_to_end();

}  // namespace keldoran
