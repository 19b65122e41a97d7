/*
 * Counts the affinity mask's processors, else the online ones; a sysconf() failure of -1 ends up
 * as 1.
 */
#include <sched.h>
#include <unistd.h>

#include "runtime/platform/processors.hpp"

namespace keldoran {

long usable_processors() {
  long count = 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) count = CPU_COUNT(&allowed);
  if (count < 1) count = sysconf(_SC_NPROCESSORS_ONLN);
  return count < 1 ? 1 : count;
}

}  // namespace keldoran
