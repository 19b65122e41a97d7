#pragma once

namespace keldoran {

// Tells on standard error what could not be done, with SDL's reason.
void say_why(const char* what);

}  // namespace keldoran
