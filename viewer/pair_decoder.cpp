#include "viewer/pair_decoder.hpp"

#include "runtime/errors.hpp"

namespace keldoran {

namespace {

int hex_worth(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Real decode_pair(std::string_view record_text, std::int16_t position) {
  auto first = static_cast<std::size_t>(position - 1);
  std::string_view pair = first < record_text.size() ? record_text.substr(first, 2) : std::string_view{};

  bool negative = false;
  if (!pair.empty() && (pair.front() == '+' || pair.front() == '-')) {
    negative = pair.front() == '-';
    pair.remove_prefix(1);
  }
  // No digit gives 0, but a percent sign or ampersand where the first digit
  // belongs is refused as the wrong kind of number.
  int value = 0;
  if (!pair.empty() && hex_worth(pair[0]) >= 0) {
    value = hex_worth(pair[0]);
    if (pair.size() > 1 && hex_worth(pair[1]) >= 0) value = 16 * value + hex_worth(pair[1]);
  } else if (!pair.empty() && (pair[0] == '%' || pair[0] == '&')) {
    raise_error(error::type_mismatch);
  }
  return to_real(static_cast<std::int16_t>(negative ? -value : value));
}

}  // namespace keldoran
