#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace keldoran {

// The tools' one failure policy, in the GNU tools' manner: every message is
// one line "PROGRAM: MESSAGE" on standard error; a wrong command line exits
// with status 2, any other failure with status 1.
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// A failure that ends the tool; the message names what failed.
struct ToolFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A wrong command line. An empty message when getopt has told it already;
// the pointer to --help follows unless the message says what to do.
struct UsageError : std::runtime_error {
  explicit UsageError(const std::string& problem, bool point_to_help = true)
      : std::runtime_error(problem), point_to_help(point_to_help) {}
  bool point_to_help;
};

// The command line asked only for help or the version, now written.
struct CommandAnswered {};

[[noreturn]] void fail(const std::string& message);

// The system's text for an error number, as messages end with it.
std::string system_text(int error_number);
[[noreturn]] void usage_error(const std::string& problem);

// Everything written to standard output flushed; a write that failed fails
// the tool with "standard output: " and the system's text.
void flush_standard_output();

// Runs a tool's body under the policy and gives the exit status: the
// body's own, 0 for CommandAnswered, 2 for a UsageError, and 1 for a
// ToolFailure or memory that cannot be had ("Out of memory"). Every one
// unwinds the body first, so no temporary file is left behind.
int run_tool(const char* program, const std::function<int()>& body);

}  // namespace keldoran
