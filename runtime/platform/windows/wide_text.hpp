#pragma once

#include <string>
#include <string_view>

namespace keldoran {

// Names are UTF-8 inside the program and UTF-16 where the system takes them.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

}  // namespace keldoran
