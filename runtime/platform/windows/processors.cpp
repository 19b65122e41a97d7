#include <windows.h>

#include "runtime/platform/processors.hpp"

namespace keldoran {

long online_processors() {
  DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count < 1 ? 1 : static_cast<long>(count);
}

}  // namespace keldoran
