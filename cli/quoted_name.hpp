#pragma once

#include <string>
#include <string_view>

namespace keldoran {

// A file name as messages show it: quoted GNU-style, control bytes escaped.
// A plain name stays as it is; any other is put in single quotes, with
// control bytes, backslashes and quotes written as C escapes, so that no
// name can move the cursor or split a message across lines.
std::string quoted_name(std::string_view name);

}  // namespace keldoran
