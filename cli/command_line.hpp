#pragma once

#include <string>

#include "cli/tool_main.hpp"
#include "runtime/input_file.hpp"

namespace keldoran {

// An option's argument as messages show it: always in quotes, escaped as
// file names are.
std::string quoted_argument(const char* argument);

// "invalid argument 'TEXT' for 'OPTION'", the start of every message about
// an option's argument.
std::string invalid_argument(const char* option, const char* argument);

// TEXT as a whole number from LOWEST to HIGHEST; anything else is a wrong
// command line that names OPTION and the range.
long whole_number(const char* option, const char* text, long lowest, long highest);

// A landscape named on the command line: "-" is standard input.
LandscapeLocation landscape_operand(const std::string& operand);

// The help text on standard output, or "PROGRAM VERSION"; then
// CommandAnswered is thrown.
[[noreturn]] void show_help(const char* usage, const char* help);
[[noreturn]] void show_version(const char* program, const char* version);

}  // namespace keldoran
