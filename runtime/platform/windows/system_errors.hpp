#pragma once

namespace keldoran {

// The C library's error number closest to a system error code, so that
// messages read the same as on other systems.
int errno_for_system_error(unsigned long code);

}  // namespace keldoran
