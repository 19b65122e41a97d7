#include "runtime/code_address.hpp"

#include <cstdio>

// The program's own ELF header, where the linker places the start of the
// executable's image in memory.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));

namespace keldoran {

std::uint32_t code_offset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(__ehdr_start));
}

std::string format_code_address(std::uint32_t offset) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(offset >> 16),
                static_cast<unsigned>(offset & 0xFFFFu));
  return text;
}

}  // namespace keldoran
