/*
 * Pins the edges of the conversions: where ties go, where sixteen bits end after rounding, and
 * which way negatives are floored.
 */
#include <gtest/gtest.h>

#include "runtime/conversions.hpp"
#include "runtime/errors.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

struct Rounding {
  Real value;
  int expected;
};

TEST(RoundToInt, GoesToNearestAndTiesToEven) {
  // The tie 32766.5 goes to the even 32766, and -32768.5 goes to -32768, so both still fit.
  const Rounding cases[] = {
      {1.5L, 2},   {2.5L, 2},       {3.5L, 4},     {-0.25L, 0},        {-0.5L, 0},       {-0.75L, -1},
      {-2.5L, -2}, {0.0L, 0},       {7.0L, 7},     {32767.0L, 32767},  {-32768.0L, -32768},
      {-32768.5L, -32768},          {32766.5L, 32766},                 {255.0L, 255},    {-15.0L, -15},
  };
  for (const auto& c : cases) EXPECT_EQ(round_to_int(c.value), c.expected) << static_cast<double>(c.value);
}

TEST(RoundToInt, RaisesOverflowOutsideSixteenBits) {
  // 32767.5 ties to the even 32768, one past the largest value.
  for (Real value : {32767.5L, 32768.0L, -32769.0L, -32768.75L, 1e30L}) {
    EXPECT_EQ(testing::error_of([&] { round_to_int(value); }), error::overflow) << static_cast<double>(value);
  }
}

TEST(FloorReal, GoesTowardsMinusInfinity) {
  EXPECT_EQ(floor_real(2.5L), 2.0L);
  EXPECT_EQ(floor_real(3.0L), 3.0L);
  EXPECT_EQ(floor_real(-0.5L), -1.0L);
}

}  // namespace
}  // namespace keldoran
