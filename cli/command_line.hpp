#pragma once

#include <string>
#include <string_view>

namespace keldoran {

// What the tools' command lines share, in the GNU tools' manner.
inline constexpr int exit_usage = 2;

// "PROGRAM: PROBLEM" when there is a problem to tell (getopt has told its
// own), then the pointer to --help; exit status 2.
[[noreturn]] void usage_error(const char* program, std::string_view problem);

// An option's argument as messages show it: always in quotes, escaped as
// file names are.
std::string quoted_argument(const char* argument);

// The help text on standard output, or "PROGRAM VERSION"; exit status 0.
[[noreturn]] void show_help(const char* usage, const char* help);
[[noreturn]] void show_version(const char* program, const char* version);

}  // namespace keldoran
