#pragma once

#include <chrono>

#include "screen/desktop/display_names.hpp"

namespace keldoran {

enum class XServerAnswer { answers, unreachable, silent };

// Opens a connection to the X server and waits up to `limit` for the first
// byte of its answer to the connection request. The X library would wait
// for ever on a server that accepts and never answers, deaf to signals; a
// request to end the run is heard here (TerminationRequest).
// A server that answers gets its connection back in `kept` when that is
// given: a server that resets when its last client leaves must not see
// the probe leave before the real connection is made.
XServerAnswer probe_x_server(const XDisplayAddress& address, std::chrono::milliseconds limit, int* kept = nullptr);

}  // namespace keldoran
