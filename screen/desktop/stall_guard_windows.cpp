#include "screen/desktop/stall_guard.hpp"

namespace keldoran {

// No X library stalls on the Windows desktop: SDL's own window answers the
// program's loop, which hears every request to end.
void StallGuard::start() {}
void StallGuard::stop() {}
void StallGuard::watch() {}

}  // namespace keldoran
