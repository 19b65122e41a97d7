#include "cli/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "cli/partial_files.hpp"
#include "runtime/run_end.hpp"

namespace keldoran {

namespace {

// The folders this process has already cleared of abandoned partial files.
struct OutputFileState {
  std::mutex mutex;
  std::set<std::pair<dev_t, ino_t>> swept;
};

OutputFileState output_files;

void sweep_once(int folder) {
  struct stat status {};
  if (fstat(folder, &status) != 0) return;
  std::lock_guard lock(output_files.mutex);
  if (output_files.swept.emplace(status.st_dev, status.st_ino).second) remove_abandoned_partial_files(folder);
}

std::pair<std::string, std::string> folder_and_base(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The rule the system applies to links in shared folders where it is asked
// to: in a sticky folder that others may write, only a link of our own or of
// the folder's owner is followed.
bool may_follow(int folder, const struct stat& link) {
  struct stat status {};
  if (fstat(folder, &status) != 0) return false;
  bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == status.st_uid;
}

}  // namespace

OutputFile::OutputFile(const std::string& target) {
  if (target.empty()) {
    fail(ENOENT);
    return;
  }
  auto [folder, base] = folder_and_base(target);
  if (base.empty() || base == "." || base == "..") {
    fail(EISDIR);
    return;
  }
  if (!open_folder(folder)) return;
  base_ = base;
  struct stat status {};
  if (fstatat(folder_, base_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
    if (!may_follow(folder_, status)) {
      fail(EACCES);
      return;
    }
    int found = openat(folder_, base_.c_str(), O_PATH | O_CLOEXEC);
    if (found >= 0) {
      if (!follow_link(found)) return;
    } else if (errno != ENOENT) {
      fail(errno);
      return;
    }
    // A dangling link: the rename replaces the link.
  }
  bool replacing = fstatat(folder_, base_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing && S_ISDIR(status.st_mode)) {
    fail(EISDIR);
  } else if (replacing && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
    open_directly();
  } else {
    open_new_file(replacing && S_ISREG(status.st_mode), status.st_mode);
  }
}

bool OutputFile::open_folder(const std::string& path) {
  if (folder_ >= 0) close(folder_);
  folder_ = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ >= 0) return true;
  fail(errno);
  return false;
}

// Where the system's open took the link, as the system tells it.
bool OutputFile::follow_link(int found) {
  struct stat status {};
  char path[4096];
  std::string through_proc = "/proc/self/fd/" + std::to_string(found);
  ssize_t length = fstat(found, &status) == 0 ? readlink(through_proc.c_str(), path, sizeof path) : -1;
  int error_number = errno;
  close(found);
  if (length < 0 || length == static_cast<ssize_t>(sizeof path)) {
    fail(length < 0 ? error_number : ENAMETOOLONG);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    fail(EISDIR);
    return false;
  }
  auto [folder, base] = folder_and_base(std::string(path, static_cast<std::size_t>(length)));
  if (!open_folder(folder)) return false;
  base_ = base;
  return true;
}

// A device or a pipe cannot be replaced, only written to.
void OutputFile::open_directly() {
  direct_ = true;
  for (;;) {
    fd_ = openat(folder_, base_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ >= 0) break;
    if (errno != EINTR || end_requested()) {
      fail(errno);
      return;
    }
  }
  open_stream();
}

void OutputFile::open_new_file(bool replacing, mode_t mode) {
  sweep_once(folder_);
  // Mode 0666 lets the umask decide, as a plain fopen would.
  fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    fd_ = make_partial_file(folder_, base_, partial_);
  }
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  if (replacing && fchmod(fd_, mode & 07777) != 0) {
    fail(errno);
    return;
  }
  open_stream();
}

void OutputFile::open_stream() {
  stream_ = fopencookie(this, "wb", cookie_io_functions_t{nullptr, write_bytes, nullptr, close_nothing});
  if (stream_ == nullptr) fail(errno);
}

ssize_t OutputFile::write_bytes(void* self, const char* bytes, std::size_t size) {
  auto& file = *static_cast<OutputFile*>(self);
  std::size_t done = 0;
  while (done < size) {
    ssize_t written = write(file.fd_, bytes + done, size - done);
    if (written < 0 && errno == EINTR && !end_requested()) continue;
    if (written <= 0) {
      if (file.write_error_ == 0) file.write_error_ = written < 0 ? errno : ENOSPC;
      return 0;  // the stream's own way of telling an error
    }
    done += static_cast<std::size_t>(written);
  }
  return static_cast<ssize_t>(done);
}

int OutputFile::close_nothing(void*) { return 0; }

OutputFile::~OutputFile() {
  discard();
  if (folder_ >= 0) close(folder_);
}

int OutputFile::write_failure() const { return write_error_ != 0 ? write_error_ : EIO; }

bool OutputFile::commit() {
  if (!flush_stream()) return false;
  std::fclose(stream_);
  stream_ = nullptr;
  if (direct_) {
    int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) {
      fail(errno);
      return false;
    }
    return true;
  }
  // On disk before it takes the target's name: a crash then leaves the old
  // file or the new one, never an empty one.
  if (fsync(fd_) != 0 || (partial_.empty() && !name_unnamed_file(fd_, folder_, base_, partial_))) {
    fail(errno);
    return false;
  }
  // The lock stays with the copy until the rename is done.
  int lock = dup(fd_);
  int fd = std::exchange(fd_, -1);
  bool closed = close(fd) == 0;
  int error_number = errno;
  bool renamed = closed && renameat(folder_, partial_.c_str(), folder_, base_.c_str()) == 0;
  if (closed) error_number = errno;
  if (renamed) partial_.clear();
  if (lock >= 0) close(lock);
  if (!renamed) {
    fail(error_number);
    return false;
  }
  return true;
}

void OutputFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);  // what it still buffers is not wanted
    stream_ = nullptr;
  }
  if (!partial_.empty()) {
    unlinkat(folder_, partial_.c_str(), 0);
    partial_.clear();
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace keldoran
