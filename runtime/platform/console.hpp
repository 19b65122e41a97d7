#pragma once

namespace keldoran {

// Whether a standard descriptor is the console (the terminal) itself, not a
// file, a pipe or a device that merely looks like one.
bool is_console(int fd);

}  // namespace keldoran
