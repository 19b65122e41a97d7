#pragma once

namespace keldoran {

// How many processors the system has online now; at least 1.
long online_processors();

}  // namespace keldoran
