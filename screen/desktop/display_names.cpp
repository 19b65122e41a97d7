/*
 * Splits an X display name into host, display and screen, giving nothing when a part is malformed:
 * "tcp/box:10.1" gives box, 10 and 1.
 */
#include "screen/desktop/display_names.hpp"

#include <charconv>

namespace keldoran {

namespace {

bool read_number(std::string_view text, int& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a minus sign and stops quietly at the first non-digit, so both are ruled out
  // here.
  return error == std::errc{} && end == text.data() + text.size() && value >= 0;
}

}  // namespace

std::optional<XDisplayAddress> parse_x_display(std::string_view name) {
  for (std::string_view protocol : {"unix/", "tcp/"}) {
    if (name.starts_with(protocol)) name.remove_prefix(protocol.size());
  }
  if (name.empty() || name.front() == '/') return std::nullopt;
  // The last colon separates the numbers, so a host may hold colons itself, as in "[::1]:0".
  std::size_t colon = name.rfind(':');
  // "::" is DECnet, which nothing here speaks.
  if (colon == std::string_view::npos || (colon > 0 && name[colon - 1] == ':')) return std::nullopt;
  XDisplayAddress address;
  address.host = std::string(name.substr(0, colon));
  if (address.host == "unix") address.host.clear();
  std::string_view numbers = name.substr(colon + 1);
  std::size_t dot = numbers.find('.');
  // Without a dot, substr takes all that is left and screen keeps its initial value.
  if (!read_number(numbers.substr(0, dot), address.display)) return std::nullopt;
  if (dot != std::string_view::npos && !read_number(numbers.substr(dot + 1), address.screen)) return std::nullopt;
  return address;
}

}  // namespace keldoran
