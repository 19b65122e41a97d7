#pragma once

#include <cstdint>
#include <string>

namespace keldoran {

// The offset of a code address from the load address of the object that
// holds it, so one build reports the same place on every run whatever
// address-space randomisation does.
std::uint32_t code_offset(const void* address);

// "XXXX:XXXX": bits 16..31, a colon, bits 0..15, upper-case hexadecimal.
std::string format_code_address(std::uint32_t offset);

}  // namespace keldoran
