#include <unistd.h>

#include "runtime/platform/processors.hpp"

namespace keldoran {

long online_processors() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count < 1 ? 1 : count;
}

}  // namespace keldoran
