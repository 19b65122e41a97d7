#include "cli/partial_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace keldoran {

namespace {

// Room left in a file name for the dots, the random part and the mark.
constexpr std::size_t longest_kept_base = 200;

std::string partial_name(const std::string& base) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  std::string name = "." + base.substr(0, longest_kept_base) + ".";
  for (int i = 0; i < 8; ++i) name += letters[pick(generator)];
  name += partial_file_mark;
  return name;
}

bool names_this_file(int folder, const std::string& name, int fd) {
  struct stat named {};
  struct stat opened {};
  return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool is_partial_name(std::string_view name) {
  return name.size() > partial_file_mark.size() + 1 && name.front() == '.' && name.ends_with(partial_file_mark);
}

}  // namespace

int make_partial_file(int folder, const std::string& base, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = partial_name(base);
    // Mode 0666 lets the umask decide, as a plain fopen would.
    int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Another run may have taken it for abandoned between the creation and
    // the lock; then its name is gone and another is tried.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (names_this_file(folder, name, fd)) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool name_unnamed_file(int fd, int folder, const std::string& base, std::string& name) {
  if (flock(fd, LOCK_EX) != 0) return false;
  std::string through_proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = partial_name(base);
    if (linkat(AT_FDCWD, through_proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) continue;
    // Without /proc only a privileged process may link a descriptor.
    if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

void remove_abandoned_partial_files(int folder) {
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    std::string name = entry->d_name;
    if (!is_partial_name(name)) continue;
    int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && names_this_file(folder, name, fd)) {
      unlinkat(folder, name.c_str(), 0);
    }
    close(fd);
  }
  closedir(entries);
}

}  // namespace keldoran
