#include "runtime/input_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "runtime/errors.hpp"
#include "runtime/io_errors.hpp"
#include "runtime/landscape_name_choice.hpp"

namespace keldoran {

namespace {

// Another process holds a write lock (fcntl or OFD) or an exclusive flock.
// Probed without taking anything: F_OFD_GETLK only asks, and a shared flock
// that succeeds is given back at once.
bool locked_by_another(int fd) {
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);
  return false;
}

}  // namespace

std::string find_landscape_name() {
  std::string name{landscape_file_name};
  struct stat info {};
  if (lstat(name.c_str(), &info) == 0) return name;
  DIR* directory = opendir(".");
  if (directory == nullptr) return name;
  LandscapeNameChoice choice;
  while (const dirent* entry = readdir(directory)) choice.consider(entry->d_name);
  closedir(directory);
  return choice.chosen();
}

InputFile::~InputFile() { close(); }

void InputFile::fail_open(int system_error) {
  close();
  raise_error(open_error_for(system_error), system_error);
}

void InputFile::open(const LandscapeLocation& where, const std::function<void()>& before_waiting) {
  close();
  if (where.kind == LandscapeLocation::Kind::standard_input) {
    fd_ = STDIN_FILENO;
    owns_fd_ = false;
    struct stat info {};
    always_ready_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  } else {
    std::string name = where.kind == LandscapeLocation::Kind::path ? where.path : find_landscape_name();
    // Only a FIFO or a device can keep the open waiting; a file, a folder or
    // a missing name answers at once.
    struct stat named {};
    const bool may_wait = stat(name.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode);
    for (bool cut_short = false;; cut_short = true) {
      if (before_waiting && (may_wait || cut_short)) before_waiting();
      fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ >= 0 || errno != EINTR) break;
    }
    if (fd_ < 0) fail_open(errno);
    owns_fd_ = true;
    struct stat info {};
    if (fstat(fd_, &info) != 0) fail_open(errno);
    if (S_ISDIR(info.st_mode)) fail_open(EISDIR);
    if (S_ISREG(info.st_mode) && locked_by_another(fd_)) fail_open(EWOULDBLOCK);
    always_ready_ = S_ISREG(info.st_mode);
  }
  buffer_ = allocate_bytes(buffer_size);
  if (!buffer_) fail_open(ENOMEM);
}

void InputFile::close() {
  if (fd_ >= 0 && owns_fd_) ::close(fd_);
  fd_ = -1;
  owns_fd_ = false;
  always_ready_ = false;
  buffer_.reset();
}

bool InputFile::ready_to_read() const {
  if (always_ready_) return true;
  struct pollfd ready {fd_, POLLIN, 0};
  return poll(&ready, 1, 0) != 0;
}

std::optional<std::size_t> InputFile::read_some() {
  ssize_t count = ::read(fd_, buffer_.get(), buffer_size);
  if (count >= 0) return static_cast<std::size_t>(count);
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    // A descriptor handed over in non-blocking mode, as standard input can
    // be: wait for the bytes as a blocking read would. The mode belongs to
    // an open file that other processes share, so it is left as it is.
    struct pollfd ready {fd_, POLLIN, 0};
    poll(&ready, 1, -1);
    return std::nullopt;
  }
  if (errno == EINTR) return std::nullopt;
  raise_error(read_error_for(errno));
}

}  // namespace keldoran
