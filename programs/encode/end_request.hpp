#pragma once

namespace keldoran {

// Ends the tool, as a failure that keeps no unfinished output, once Ctrl-C,
// SIGTERM or SIGHUP has arrived; looked at between rows and after every
// read that a signal may have cut short.
void end_if_asked();

}  // namespace keldoran
