#pragma once

#include <string>

#include "cli/tool_main.hpp"

namespace keldoran {

// An option's argument as messages show it: always in quotes, escaped as
// file names are.
std::string quoted_argument(const char* argument);

// The help text on standard output, or "PROGRAM VERSION"; then
// CommandAnswered is thrown.
[[noreturn]] void show_help(const char* usage, const char* help);
[[noreturn]] void show_version(const char* program, const char* version);

}  // namespace keldoran
