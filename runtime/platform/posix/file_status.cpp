/*
 * Turns the outcome of stat() or fstat() into a FileStatus, with kind and identity on success and
 * only the error number on failure.
 */
#include "runtime/platform/file_status.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace keldoran {

namespace {

FileStatus status_from(int result, const struct stat& info) {
  FileStatus status;
  if (result != 0) {
    // errno still belongs to the stat call, so nothing that may change it can come between.
    status.error = errno;
    return status;
  }
  status.kind = S_ISREG(info.st_mode)   ? FileStatus::Kind::regular
                : S_ISDIR(info.st_mode) ? FileStatus::Kind::folder
                                        : FileStatus::Kind::other;
  // Inode numbers repeat across devices, so both parts are needed to tell files apart.
  status.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return status;
}

}  // namespace

FileStatus status_of_path(const std::string& path) {
  struct stat info {};
  int result = stat(path.c_str(), &info);
  return status_from(result, info);
}

FileStatus status_of_standard_input() {
  struct stat info {};
  int result = fstat(STDIN_FILENO, &info);
  return status_from(result, info);
}

}  // namespace keldoran
