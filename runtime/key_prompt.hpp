#pragma once

#include "runtime/run_time.hpp"

namespace keldoran {

// The key prompt after a reported error on the console: any key on the
// terminal or on the display answers it; only the display's when the window
// is the console.
void run_key_prompt(RunTime& run_time);

}  // namespace keldoran
