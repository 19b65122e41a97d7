/*
 * Counts the affinity mask's set bits, so 0b1011 gives 3; a mask of 0, as with several processor
 * groups, falls back to all active processors.
 */
#include <windows.h>

#include <bit>

#include "runtime/platform/processors.hpp"

namespace keldoran {

long usable_processors() {
  DWORD_PTR allowed = 0;
  DWORD_PTR system = 0;
  long count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system)) count = std::popcount(allowed);
  if (count < 1) count = static_cast<long>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  return count < 1 ? 1 : count;
}

}  // namespace keldoran
