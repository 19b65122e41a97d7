// The console's events stand in for signals: Ctrl-C as SIGINT, Ctrl-Break
// and closing the console window (or logging off) as a request to end.
#include <windows.h>

#include <csignal>

#include "runtime/run_end.hpp"
#include "runtime/signals.hpp"

namespace keldoran {

namespace {

struct SignalState {
  volatile std::sig_atomic_t interrupt = 0;
  volatile std::sig_atomic_t end_asked = 0;
  volatile std::sig_atomic_t interrupt_ends = 0;
  // The thread that runs the program, whose waiting read an event cuts
  // short, as a signal does elsewhere.
  HANDLE main_thread = nullptr;
};

SignalState signals;

BOOL WINAPI note_console_event(DWORD event) {
  if (event == CTRL_C_EVENT && signals.interrupt_ends == 0) {
    signals.interrupt = 1;
  } else {
    signals.end_asked = 1;
  }
  if (signals.main_thread != nullptr) CancelSynchronousIo(signals.main_thread);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The system ends the process as soon as this returns: the program's
    // own end steps run meanwhile and end it first.
    Sleep(INFINITE);
  }
  return TRUE;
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

// A write to a pipe whose reader is gone only fails here.
void ignore_broken_pipes() {}

// The console has no job control.
void begin_noting_stops() {}
void end_noting_stops() {}
StopNote take_stop_note() { return StopNote::none; }
void stop_now() {}

void install_signal_handlers(InterruptIs interrupt) {
  signals.interrupt_ends = interrupt == InterruptIs::an_end ? 1 : 0;
  if (signals.main_thread == nullptr) {
    HANDLE process = GetCurrentProcess();
    HANDLE thread = nullptr;
    if (DuplicateHandle(process, GetCurrentThread(), process, &thread, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      signals.main_thread = thread;
    }
  }
  SetConsoleCtrlHandler(note_console_event, TRUE);
}

}  // namespace keldoran
