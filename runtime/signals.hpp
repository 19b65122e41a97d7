#pragma once

namespace keldoran {

// What Ctrl-C means to a program: a key for the viewer, the end of the run
// for a tool.
enum class InterruptIs { a_key, an_end };

// Our signal handling for the run: the handlers only note what arrived, and
// poll_run_end reads it. SIGTERM, SIGHUP and SIGQUIT ask the run to end.
// Dispositions belong to this process alone, so there is no system setting to
// put back at the end; ours stay until the exit, so that a late Ctrl-C or SIGTERM cannot
// turn the exit status into anything but 0.
void install_signal_handlers(InterruptIs interrupt);

// From the first write on: a vanished reader of standard output must not
// end the program.
void ignore_broken_pipes();

// Job-control stops, noted while the terminal's mode is changed so that the
// one who changed it can give the terminal back before the process stops,
// and take it again after any stop.
enum class StopNote { none, stop_asked, continued };
void begin_noting_stops();
void end_noting_stops();
// What came since the last look; a stop asked for is told before a
// continue.
StopNote take_stop_note();
// Stops the process now, as Ctrl-Z would have without our handler; a
// continue is noted when it resumes.
void stop_now();

}  // namespace keldoran
