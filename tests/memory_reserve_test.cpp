#include "programs/render/memory_reserve.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <new>

namespace keldoran {
namespace {

// Every failed allocation must unwind, reserve or none, so that the output
// files on the way out are removed; an exit from the handler would leave
// their temporary files behind.
TEST(MemoryReserve, EveryFailedAllocationThrowsEvenWithTheReserveGone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer ends the process on an allocation this large";
#endif
  ASSERT_TRUE(take_memory_reserve());
  install_out_of_memory_handler();
  const std::size_t too_much = std::numeric_limits<std::size_t>::max() / 2;
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_THROW(static_cast<void>(::operator new(too_much)), std::bad_alloc);
  std::set_new_handler(nullptr);
  EXPECT_TRUE(take_memory_reserve());
}

}  // namespace
}  // namespace keldoran
