#pragma once

#include <cstdint>

namespace keldoran {

// How failures of the host system map onto the run-time errors of opening
// and reading the landscape file.
std::uint8_t open_error_for(int system_error);
std::uint8_t read_error_for(int system_error);

}  // namespace keldoran
