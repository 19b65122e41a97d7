#pragma once

#include <cstdint>
#include <string>

namespace keldoran {

// The offset of a code address of the program from the executable's load
// address, so one build reports the same place on every run whatever
// address-space randomisation does. A subtraction: every raised error asks.
std::uint32_t code_offset(const void* address);

// "XXXX:XXXX": bits 16..31, a colon, bits 0..15, upper-case hexadecimal.
std::string format_code_address(std::uint32_t offset);

}  // namespace keldoran
