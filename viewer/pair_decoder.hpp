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

// Pairs that are not two digits: signs, one digit, none, and error 13.
std::int16_t irregular_pair_value(std::string_view pair);

// The value of the pair of characters at `position` (1, 3, .., 199) of a
// record's text, read as a hexadecimal number: -15..255. Error 13 for a
// percent sign or ampersand where the first digit belongs. Two digits, the
// pair of every well-formed record, are decoded inline.
inline std::int16_t pair_value(std::string_view record_text, std::int16_t position) {
  auto first = static_cast<std::size_t>(position - 1);
  if (first + 1 < record_text.size()) {
    int high = pair_decoding::hex_worth(record_text[first]);
    int low = pair_decoding::hex_worth(record_text[first + 1]);
    if ((high | low) >= 0) return static_cast<std::int16_t>(16 * high + low);
  }
  return irregular_pair_value(first < record_text.size() ? record_text.substr(first, 2) : std::string_view{});
}

// The same value as a real, as the loader's arithmetic defines it. It is
// always integral, so round_to_int gives pair_value back.
inline Real decode_pair(std::string_view record_text, std::int16_t position) {
  return to_real(pair_value(record_text, position));
}

}  // namespace keldoran
