#pragma once

namespace keldoran {

// How many processors this process may run on (an affinity mask, a
// container's CPU set); the online ones where that cannot be told; at least 1.
long usable_processors();

}  // namespace keldoran
