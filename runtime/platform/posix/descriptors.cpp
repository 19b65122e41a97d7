/*
 * Thin wrappers over POSIX calls, which leave errno set when they fail.
 */
#include "runtime/platform/descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace keldoran {

int open_read_only(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int open_nameless_temporary() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  // Reached where O_TMPFILE is undefined or the open with it failed: the file gets a name, loses
  // it at once, and lives on through its descriptor.
  if (fd < 0) {
    std::string pattern = std::string(folder) + "/keldoran-encode.XXXXXX";
    fd = mkstemp(pattern.data());
    if (fd >= 0) unlink(pattern.c_str());
  }
  return fd;
}

long read_at(int fd, void* into, std::size_t count, std::int64_t offset) {
  return static_cast<long>(pread(fd, into, count, static_cast<off_t>(offset)));
}

}  // namespace keldoran
