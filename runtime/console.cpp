/*
 * Tells from the descriptors whether the console is a terminal or the program's own window.
 */
#include "runtime/console.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keldoran {

namespace {

// /dev/tty opens only for a process with a controlling terminal; O_NOCTTY keeps the probe from
// acquiring one.
bool has_controlling_terminal() {
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The null device, or a socket such as a session's log.
bool goes_nowhere_anyone_reads(int fd) {
  struct stat stream {};
  if (fstat(fd, &stream) != 0) return false;
  if (S_ISSOCK(stream.st_mode)) return true;
  struct stat null_device {};
  // Compares device numbers, so the null device is recognised whatever path it was opened by.
  return S_ISCHR(stream.st_mode) && stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) &&
         stream.st_rdev == null_device.st_rdev;
}

}  // namespace

bool is_console(int fd) { return isatty(fd) == 1; }

ConsoleFlags find_console(int input_fd, int output_fd) {
  ConsoleFlags console{is_console(input_fd), is_console(output_fd), false};
  if (!console.output && goes_nowhere_anyone_reads(output_fd) && !has_controlling_terminal()) {
    return ConsoleFlags{true, true, true};
  }
  return console;
}

}  // namespace keldoran
