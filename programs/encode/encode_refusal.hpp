#pragma once

#include <stdexcept>
#include <string>

namespace keldoran {

// A picture or an output that keldoran-encode will not turn into a
// landscape; the message is the whole line the user reads, name included.
struct EncodeRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void refuse(const std::string& message) { throw EncodeRefusal(message); }

// Thrown where a request to end (Ctrl-C, SIGTERM, SIGHUP) is noticed.
struct EncodeEnded {};

// Throws EncodeEnded once a request to end has arrived; looked at between
// rows and after every read that a signal may have cut short.
void end_if_asked();

}  // namespace keldoran
