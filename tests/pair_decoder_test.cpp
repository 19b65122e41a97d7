/*
 * Checks `decode_pair`, which reads up to two hex digits from a position counted from 1 and stops
 * at the first character that does not fit. For "0123" at 3 it reads "23", which is 35.
 */
#include <gtest/gtest.h>

#include "runtime/errors.hpp"
#include "tests/test_support.hpp"
#include "viewer/pair_decoder.hpp"

namespace keldoran {
namespace {

struct PairCase {
  std::string_view text;
  std::int16_t position;
  int value;
};

TEST(DecodePair, ReadsOneOrTwoHexDigitsWithASign) {
  const PairCase cases[] = {
      {"4F", 1, 79},  {"4f", 1, 79},   {"7G", 1, 7},   {"7 ", 1, 7},  {"007", 3, 7},  {"00", 3, 0},
      {"G7", 1, 0},   {" 7", 1, 0},    {"+", 1, 0},    {"-", 1, 0},   {"+G", 1, 0},  {"- ", 1, 0},
      {"+A", 1, 10},  {"-A", 1, -10},  {"1%", 1, 1},   {"1&", 1, 1},  {"ff", 1, 255}, {"Ab", 1, 171},
      {"0123", 3, 35}, {"", 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_pair(c.text, c.position), c.value) << c.text << " @" << c.position;
}

TEST(DecodePair, MissingPairsAndTheOddTail) {
  // With 150 characters, 149 is the last full pair and 151 lies past the end; one more character
  // makes 151 a lone digit.
  std::string text(150, '1');
  EXPECT_EQ(decode_pair(text, 149), 0x11);
  EXPECT_EQ(decode_pair(text, 151), 0);
  text += '9';
  EXPECT_EQ(decode_pair(text, 151), 9);
  EXPECT_EQ(decode_pair(std::string(250, 'F'), 199), 255);
}

TEST(DecodePair, PercentOrAmpersandWhereTheFirstDigitBelongsIsATypeMismatch) {
  // In "+%" the sign is taken first, so the percent still stands where a digit belongs.
  for (std::string_view text : {"%1", "&1", "+%", "-&", "%", "&"}) {
    EXPECT_EQ(testing::error_of([&] { decode_pair(text, 1); }), error::type_mismatch) << text;
  }
}

}  // namespace
}  // namespace keldoran
