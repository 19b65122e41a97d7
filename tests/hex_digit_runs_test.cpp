#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/hex_digit_runs.hpp"

namespace keldoran {
namespace {

bool is_hex_digit(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'F') || (byte >= 'a' && byte <= 'f');
}

// Every byte value at every place, for lengths on both sides of each
// register width and of the tail that overlaps.
const std::size_t lengths[] = {16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 205};

TEST(HexDigitRuns, CountStopsAtTheFirstByteThatIsNoDigit) {
  for (std::size_t length : lengths) {
    std::string bytes(length, '7');
    for (std::size_t at = 0; at < length; ++at) {
      for (int value = 0; value < 256; ++value) {
        bytes[at] = static_cast<char>(value);
        std::size_t expected = is_hex_digit(static_cast<unsigned char>(value)) ? length : at;
        ASSERT_EQ(count_hex_digits(bytes.data(), length), expected) << length << ' ' << at << ' ' << value;
      }
      bytes[at] = 'c';
    }
  }
}

TEST(HexDigitRuns, PatternTakesDigitsAtDigitPlacesAndExactBytesElsewhere) {
  for (std::size_t length : lengths) {
    // A line end and commas among the digits, as in a record.
    std::string record(length, 'A');
    std::vector<unsigned char> digit_places(length, 0xFF);
    for (std::size_t at : {length / 4, length / 2, length - 2, length - 1}) {
      record[at] = at == length - 2 ? '\r' : at == length - 1 ? '\n' : ',';
      digit_places[at] = 0;
    }
    const std::vector<unsigned char> exact(record.begin(), record.end());
    ASSERT_TRUE(matches_digit_pattern(record.data(), exact.data(), digit_places.data(), length));
    for (std::size_t at = 0; at < length; ++at) {
      std::string bytes = record;
      for (int value = 0; value < 256; ++value) {
        bytes[at] = static_cast<char>(value);
        bool expected = digit_places[at] != 0 ? is_hex_digit(static_cast<unsigned char>(value))
                                              : bytes[at] == record[at];
        ASSERT_EQ(matches_digit_pattern(bytes.data(), exact.data(), digit_places.data(), length), expected)
            << length << ' ' << at << ' ' << value;
      }
    }
  }
}

}  // namespace
}  // namespace keldoran
