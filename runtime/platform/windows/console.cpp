#include <windows.h>
#include <io.h>

#include "runtime/platform/console.hpp"

namespace keldoran {

// The C library's isatty also says yes to NUL and printers; only a console
// has a console mode.
bool is_console(int fd) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace keldoran
