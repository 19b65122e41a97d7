/*
 * Turns command-line text into checked values and builds the messages for text that is refused. A
 * number out of range goes through the same quoting as other bad arguments before it reaches
 * usage_error. The help and version answers print first and then throw, so control leaves through
 * CommandAnswered.
 */
#include "cli/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runtime/quoted_name.hpp"

namespace keldoran {

std::string quoted_argument(const char* argument) {
  std::string quoted = quoted_name(argument);
  return quoted.front() == '\'' ? quoted : "'" + quoted + "'";
}

std::string invalid_argument(const char* option, const char* argument) {
  return "invalid argument " + quoted_argument(argument) + " for '" + option + "'";
}

long whole_number(const char* option, const char* text, long lowest, long highest) {
  char* rest = nullptr;
  // strtol sets errno on overflow but does not clear it, so an old error would refuse a good
  // number. The empty string needs its own test below, as it leaves rest at a terminator too.
  errno = 0;
  long value = std::strtol(text, &rest, 10);
  if (*text == '\0' || *rest != '\0' || errno != 0 || value < lowest || value > highest) {
    usage_error(invalid_argument(option, text) + ": a whole number from " + std::to_string(lowest) + " to " +
                std::to_string(highest));
  }
  return value;
}

LandscapeLocation landscape_operand(const std::string& operand) {
  if (operand == "-") return {LandscapeLocation::Kind::standard_input, ""};
  return {LandscapeLocation::Kind::path, operand};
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
