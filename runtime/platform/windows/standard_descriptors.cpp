#include <fcntl.h>
#include <io.h>

#include "runtime/standard_descriptors.hpp"

namespace keldoran {

namespace {

// Called for 0, 1 and 2 in order, as elsewhere. Every standard descriptor
// is put in binary mode: the program writes its own line breaks, and a
// landscape or a PNG goes through byte for byte.
bool reopen_if_closed(int fd, int mode) {
  intptr_t handle = _get_osfhandle(fd);
  if (handle != -1 && handle != -2) {
    _setmode(fd, _O_BINARY);
    return false;
  }
  int null_fd = _open("NUL", mode | _O_BINARY | _O_NOINHERIT);
  if (null_fd >= 0 && null_fd != fd) {
    _dup2(null_fd, fd);
    _close(null_fd);
  }
  _setmode(fd, _O_BINARY);
  return true;
}

}  // namespace

ClosedAtStart keep_standard_descriptors_open() {
  ClosedAtStart closed;
  closed.input = reopen_if_closed(0, _O_RDONLY);
  closed.output = reopen_if_closed(1, _O_WRONLY);
  closed.error = reopen_if_closed(2, _O_WRONLY);
  return closed;
}

}  // namespace keldoran
