#include <windows.h>

#include "runtime/console.hpp"
#include "runtime/platform/windows/handles.hpp"

namespace keldoran {

// The C library's isatty also says yes to NUL and printers; only a console
// has a console mode. A console program started from the desktop gets a
// console window of its own, so the console is never the program's window.
bool is_console(int fd) {
  HANDLE handle = handle_of(fd);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

ConsoleFlags find_console(int input_fd, int output_fd) {
  return ConsoleFlags{is_console(input_fd), is_console(output_fd), false};
}

}  // namespace keldoran
