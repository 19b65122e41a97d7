#include "viewer/pair_decoder.hpp"

namespace keldoran {

std::int16_t irregular_pair_value(std::string_view pair) {
  using pair_decoding::hex_worth;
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
  return static_cast<std::int16_t>(negative ? -value : value);
}

}  // namespace keldoran
