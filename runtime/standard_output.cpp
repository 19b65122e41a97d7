/*
 * Pushes bytes out with repeated writes: a short write goes on from its remainder, an interrupted
 * one is retried.
 */
#include "runtime/standard_output.hpp"

#include <unistd.h>

#include <cerrno>

namespace keldoran {

void StandardOutput::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace keldoran
