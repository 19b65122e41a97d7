#include "runtime/code_address.hpp"

#include <cstdio>

#if defined(_WIN32)
// The start of the executable's image in memory, its PE header, named by
// the linker.
extern "C" const char __ImageBase[];
#define KELDORAN_IMAGE_START __ImageBase
#elif !defined(__wasm__)
// The program's own ELF header, where the linker places the start of the
// executable's image in memory.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));
#define KELDORAN_IMAGE_START __ehdr_start
#endif

namespace keldoran {

std::uint32_t code_offset(const void* address) {
#if defined(__wasm__)
  // A WebAssembly module is never relocated: its code addresses are already
  // the same on every run of one build.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
#else
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(KELDORAN_IMAGE_START));
#endif
}

std::string format_code_address(std::uint32_t offset) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(offset >> 16),
                static_cast<unsigned>(offset & 0xFFFFu));
  return text;
}

}  // namespace keldoran
