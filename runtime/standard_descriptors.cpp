#include "runtime/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace keldoran {

namespace {

// Called for 0, 1 and 2 in order: open() takes the lowest free number, which
// is then the closed descriptor itself.
bool reopen_if_closed(int fd, int mode) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  int null_fd = open("/dev/null", mode | O_NOCTTY);
  if (null_fd >= 0 && null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
  return true;
}

}  // namespace

ClosedAtStart keep_standard_descriptors_open() {
  ClosedAtStart closed;
  closed.input = reopen_if_closed(STDIN_FILENO, O_RDONLY);
  closed.output = reopen_if_closed(STDOUT_FILENO, O_WRONLY);
  closed.error = reopen_if_closed(STDERR_FILENO, O_WRONLY);
  return closed;
}

}  // namespace keldoran
