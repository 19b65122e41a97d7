#pragma once

#include <string>
#include <string_view>

namespace keldoran {

// How a name is set off in a message.
enum class Quotes {
  // File names and arguments, GNU-style: a plain name stays as it is; any
  // other goes in single quotes, with C escapes for control bytes,
  // backslashes and quotes.
  when_needed,
  // Display names: always in double quotes; control bytes in octal,
  // backslashes and quotes escaped.
  double_always,
};

// A name as messages show it: no name can move the cursor or split a
// message across lines.
std::string quoted_name(std::string_view name, Quotes quotes = Quotes::when_needed);

}  // namespace keldoran
