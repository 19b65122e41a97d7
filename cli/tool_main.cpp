/*
 * Lets code deep inside a tool give up by throwing, and turns what was thrown into a message and
 * an exit status in one place.
 */
#include "cli/tool_main.hpp"

#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

namespace keldoran {

void fail(const std::string& message) { throw ToolFailure(message); }

std::string system_text(int error_number) { return std::error_code(error_number, std::generic_category()).message(); }

void usage_error(const std::string& problem) { throw UsageError(problem); }

void flush_standard_output() {
  // The error flag also catches a write that failed earlier, when this last flush has nothing left
  // to write and succeeds.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) fail("standard output: " + system_text(errno));
}

int run_tool(const char* program, const std::function<int()>& body) {
  // An exception of a type not listed here passes through to the caller.
  try {
    return body();
  } catch (const CommandAnswered&) {
    return 0;
  } catch (const UsageError& error) {
    if (*error.what() != '\0') std::fprintf(stderr, "%s: %s\n", program, error.what());
    if (error.point_to_help) std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    return exit_usage;
  } catch (const ToolFailure& failure) {
    // Leaves the handler for the shared failure status at the end, as running out of memory does.
    std::fprintf(stderr, "%s: %s\n", program, failure.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: Out of memory\n", program);
  }
  return exit_failure;
}

}  // namespace keldoran
