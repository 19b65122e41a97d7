// The console's events stand in for signals: Ctrl-C as SIGINT, Ctrl-Break
// and closing the console window (or logging off) as a request to end.
#include <windows.h>

#include "runtime/run_end_notes.hpp"
#include "runtime/signals.hpp"

namespace keldoran {

namespace {

struct SignalState {
  // The thread that runs the program, whose waiting read an event cuts
  // short, as a signal does elsewhere.
  HANDLE main_thread = nullptr;
};

SignalState signals;

BOOL WINAPI note_console_event(DWORD event) {
  note_interrupt_or_end(event == CTRL_C_EVENT);
  if (signals.main_thread != nullptr) CancelSynchronousIo(signals.main_thread);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The system ends the process as soon as this returns: the program's
    // own end steps run meanwhile and end it first.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

// A write to a pipe whose reader is gone only fails here.
void ignore_broken_pipes() {}

// The console has no job control.
void begin_noting_stops() {}
void end_noting_stops() {}
StopNote take_stop_note() { return StopNote::none; }
void stop_now() {}

void install_signal_handlers(InterruptIs interrupt) {
  set_interrupt_ends(interrupt);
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
