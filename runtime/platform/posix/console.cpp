/*
 * Tells a terminal by isatty(); a bad descriptor gives false.
 */
#include <unistd.h>

#include "runtime/platform/console.hpp"

namespace keldoran {

bool is_console(int fd) { return isatty(fd) == 1; }

}  // namespace keldoran
