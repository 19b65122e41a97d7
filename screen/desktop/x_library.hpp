#pragma once

#include <dlfcn.h>

namespace keldoran {

// SDL loads the X libraries at run time; their functions are taken from the
// copies SDL uses, so this program links none of them.
inline void* open_x_library(const char* soname) { return dlopen(soname, RTLD_LAZY | RTLD_LOCAL); }

// `function` set to the library's `name`; false when the library has none.
template <typename Function>
bool take(void* library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace keldoran
