#pragma once

#include "runtime/run_time.hpp"

namespace keldoran {

// The key prompt after a reported error, on a terminal: any key on the
// terminal or on the display answers it.
void run_key_prompt(RunTime& run_time);

}  // namespace keldoran
