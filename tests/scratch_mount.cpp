/*
 * Mounts a tmpfs on a temporary directory and, when the system refuses, keeps the reason for the
 * test to show instead of throwing.
 */
#include "tests/scratch_mount.hpp"

#include <sys/mount.h>

#include <cerrno>
#include <system_error>

namespace keldoran::testing {

ScratchMount::ScratchMount(const std::string& options) {
  if (mount("keldoran-test", directory_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_not_ = "cannot mount a tmpfs here (" + std::error_code(errno, std::generic_category()).message() +
               "); run as root to test a full or read-only filesystem";
  }
}

ScratchMount::~ScratchMount() {
  // Runs before directory_ is destroyed, so the mount is detached by the time the directory is
  // removed.
  if (mounted_) umount2(directory_.path().c_str(), MNT_DETACH);
}

bool ScratchMount::make_read_only() {
  return mounted_ && mount(nullptr, directory_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace keldoran::testing
