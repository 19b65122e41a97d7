#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/conversions.hpp"
#include "runtime/errors.hpp"

namespace keldoran {

namespace pair_decoding {

// The worth of each byte as a hexadecimal digit, -1 for any other byte. A
// table, because digits in landscape files are as good as random.
constexpr std::array<std::int8_t, 256> hex_worths = [] {
  std::array<std::int8_t, 256> worths{};
  worths.fill(-1);
  for (int i = 0; i < 10; ++i) worths['0' + i] = static_cast<std::int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    worths['A' + i] = static_cast<std::int8_t>(10 + i);
    worths['a' + i] = static_cast<std::int8_t>(10 + i);
  }
  return worths;
}();

inline int hex_worth(char c) { return hex_worths[static_cast<unsigned char>(c)]; }

}  // namespace pair_decoding

// The value of the pair of characters at `position` (1, 3, .., 199) of a
// record's text, read as a hexadecimal number: -15..255. Error 13 for a
// percent sign or ampersand where the first digit belongs. Inline: the
// loader decodes every sample of every row.
inline std::int16_t pair_value(std::string_view record_text, std::int16_t position) {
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
  if (!pair.empty() && pair_decoding::hex_worth(pair[0]) >= 0) {
    value = pair_decoding::hex_worth(pair[0]);
    if (pair.size() > 1 && pair_decoding::hex_worth(pair[1]) >= 0) value = 16 * value + pair_decoding::hex_worth(pair[1]);
  } else if (!pair.empty() && (pair[0] == '%' || pair[0] == '&')) {
    raise_error(error::type_mismatch);
  }
  return static_cast<std::int16_t>(negative ? -value : value);
}


// The same value as a real, as the loader's arithmetic defines it. It is
// always integral, so round_to_int gives pair_value back.
inline Real decode_pair(std::string_view record_text, std::int16_t position) {
  return to_real(pair_value(record_text, position));
}

}  // namespace keldoran
