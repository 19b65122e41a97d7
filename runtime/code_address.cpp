#include "runtime/code_address.hpp"

#include <dlfcn.h>

#include <cstdio>

namespace keldoran {

std::uint32_t code_offset(const void* address) {
  Dl_info info{};
  auto where = reinterpret_cast<std::uintptr_t>(address);
  if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    where -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  return static_cast<std::uint32_t>(where);
}

std::string format_code_address(std::uint32_t offset) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(offset >> 16),
                static_cast<unsigned>(offset & 0xFFFFu));
  return text;
}

}  // namespace keldoran
