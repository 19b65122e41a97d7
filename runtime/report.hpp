#pragma once

#include <string>

#include "runtime/errors.hpp"

namespace keldoran {

inline constexpr std::string_view module_name = "KELDORAN";
inline constexpr std::string_view key_prompt_text = "Hit any key to return to system";

// The error report's bytes: a line break, the text, the place for an
// ordinary error, and a line break.
std::string format_report(const RunTimeError& error);
std::string format_report(const StartupError& error);

}  // namespace keldoran
