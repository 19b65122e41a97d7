#include "cli/command_line.hpp"

#include <cstdio>

#include "runtime/quoted_name.hpp"

namespace keldoran {

std::string quoted_argument(const char* argument) {
  std::string quoted = quoted_name(argument);
  return quoted.front() == '\'' ? quoted : "'" + quoted + "'";
}

void show_help(const char* usage, const char* help) {
  std::fputs(usage, stdout);
  std::fputs(help, stdout);
  throw CommandAnswered{};
}

void show_version(const char* program, const char* version) {
  std::printf("%s %s\n", program, version);
  throw CommandAnswered{};
}

}  // namespace keldoran
