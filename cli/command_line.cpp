#include "cli/command_line.hpp"

#include <cstdio>
#include <cstdlib>

#include "cli/quoted_name.hpp"

namespace keldoran {

void usage_error(const char* program, std::string_view problem) {
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(problem.size()), problem.data());
  }
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
  std::exit(exit_usage);
}

std::string quoted_argument(const char* argument) {
  std::string quoted = quoted_name(argument);
  return quoted.front() == '\'' ? quoted : "'" + quoted + "'";
}

void show_help(const char* usage, const char* help) {
  std::fputs(usage, stdout);
  std::fputs(help, stdout);
  std::exit(EXIT_SUCCESS);
}

void show_version(const char* program, const char* version) {
  std::printf("%s %s\n", program, version);
  std::exit(EXIT_SUCCESS);
}

}  // namespace keldoran
