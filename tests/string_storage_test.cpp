/*
 * Checks the string storage at its limits: how much fits at once, how long one value may be, and
 * whether values stay whole while space is reused. The variables of a test share one storage, so
 * what one of them holds reduces the room for the others.
 */
#include <gtest/gtest.h>

#include "runtime/errors.hpp"
#include "tests/test_support.hpp"
#include "runtime/string_storage.hpp"

namespace keldoran {
namespace {

using testing::error_of;

TEST(StringStorage, NewValueIsMadeWhileTheOldIsStillHeld) {
  StringStorage storage;
  ASSERT_TRUE(storage.obtain());
  StringStorage::Variable a(storage), b(storage);
  a.assign(std::string(32766, 'a'));
  b.assign(std::string(32766, 'b'));
  EXPECT_EQ(storage.used(), 65532u);
  // Replacing a needs room for both values at once: there is none.
  EXPECT_EQ(error_of([&] { a.assign("xyzw"); }), error::out_of_string_space);
  EXPECT_EQ(a.value(), std::string(32766, 'a'));
  // Emptying b frees 32766 bytes, so the next assignment has room for the old and new values of a
  // together.
  EXPECT_EQ(error_of([&] { b.assign(""); }), 0);
  a.assign("xyzw");
  EXPECT_EQ(a.value(), "xyzw");
  EXPECT_EQ(storage.used(), 4u);
}

TEST(StringStorage, JoinChecksTheLengthLimitBeforeTheSpace) {
  StringStorage storage;
  ASSERT_TRUE(storage.obtain());
  StringStorage::Variable a(storage), b(storage), joined(storage);
  a.assign(std::string(32766, 'a'));
  b.assign("b");
  joined.assign_joined({&a, &b});
  EXPECT_EQ(joined.size(), 32767u);
  EXPECT_EQ(joined.value().back(), 'b');
  // Emptied first to make room: 32766 + 1 + 32767 bytes are held, and the 3 of "old" would not fit
  // beside them.
  joined.assign("");
  joined.assign("old");
  b.assign("bc");
  // 32766 + 2 = 32768 is one over the longest length. The space would not suffice either, so the
  // error number shows which check comes first.
  EXPECT_EQ(error_of([&] { joined.assign_joined({&a, &b}); }), error::illegal_function_call);
  EXPECT_EQ(joined.value(), "old");
}

TEST(StringStorage, ValuesSurviveCompaction) {
  StringStorage storage;
  ASSERT_TRUE(storage.obtain());
  StringStorage::Variable keep(storage), churn(storage), joined(storage);
  keep.assign("keep me");
  // Each round stores at least 100 + 114 bytes, over a million in all, so the rounds can only
  // succeed if space is reclaimed.
  for (int i = 0; i < 5000; ++i) {
    churn.assign(std::string(100 + i % 50, static_cast<char>('a' + i % 26)));
    joined.assign_joined({&keep, &churn, &keep});
  }
  EXPECT_EQ(keep.value(), "keep me");
  EXPECT_EQ(joined.value(), "keep me" + std::string(100 + 4999 % 50, static_cast<char>('a' + 4999 % 26)) + "keep me");
  EXPECT_EQ(storage.used(), keep.size() + churn.size() + joined.size());
}

}  // namespace
}  // namespace keldoran
