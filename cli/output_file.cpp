#include "cli/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>

namespace keldoran {

namespace {

// Room left in a file name for the dot and the random part.
constexpr std::size_t longest_kept_base = 200;

std::string system_text(int error_number) { return std::error_code(error_number, std::generic_category()).message(); }

// The file a symlink finally names, so that a commit replaces that file and
// keeps the link; any other path as it is.
std::string resolved_destination(const std::string& target) {
  struct stat status {};
  if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
  char* resolved = realpath(target.c_str(), nullptr);
  if (resolved == nullptr) return target;  // a dangling link: the rename replaces the link
  std::string destination{resolved};
  std::free(resolved);
  return destination;
}

std::string random_suffix(std::mt19937& generator) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  std::string suffix(8, ' ');
  for (char& c : suffix) c = letters[pick(generator)];
  return suffix;
}

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  destination_ = resolved_destination(target_);
  std::size_t slash = destination_.rfind('/');
  std::string folder = slash == std::string::npos ? "" : destination_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
  struct stat existing {};
  bool replacing = stat(destination_.c_str(), &existing) == 0;
  if (base.empty() || base == "." || base == ".." || (replacing && S_ISDIR(existing.st_mode))) {
    fail(EISDIR);
    return;
  }
  if (replacing && !S_ISREG(existing.st_mode)) {
    // A device or a pipe cannot be replaced, only written to.
    fd_ = open(destination_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      fail(errno);
      return;
    }
    open_stream();
    return;
  }
  // Hidden, so that a wildcard over the folder does not pick up a file
  // still being written.
  std::string prefix = folder + "." + base.substr(0, longest_kept_base) + ".";
  std::mt19937 generator{std::random_device{}()};
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = prefix + random_suffix(generator);
    // Mode 0666 lets the umask decide, as a plain fopen would.
    fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error_number = errno;
    temporary_.clear();
    fail(error_number);
    return;
  }
  fd_ = fd;
  if (replacing && fchmod(fd_, existing.st_mode & 07777) != 0) {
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
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (file.write_error_ == 0) file.write_error_ = written < 0 ? errno : ENOSPC;
      return 0;  // the stream's own way of telling an error
    }
    done += static_cast<std::size_t>(written);
  }
  return static_cast<ssize_t>(done);
}

int OutputFile::close_nothing(void*) { return 0; }

OutputFile::~OutputFile() { discard(); }

std::FILE* OutputFile::stream() { return stream_; }

bool OutputFile::commit() {
  if (stream_ == nullptr) {
    if (problem_.empty()) fail(EBADF);
    return false;
  }
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
    fail(write_error_ != 0 ? write_error_ : EIO);
    return false;
  }
  if (!temporary_.empty() && fsync(fd_) != 0) {
    fail(errno);
    return false;
  }
  std::fclose(stream_);
  stream_ = nullptr;
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    fail(errno);
    return false;
  }
  if (!temporary_.empty() && std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    fail(errno);
    return false;
  }
  temporary_.clear();
  return true;
}

const std::string& OutputFile::problem() const { return problem_; }

const std::string& OutputFile::target() const { return target_; }

void OutputFile::fail(int error_number) {
  problem_ = system_text(error_number);
  discard();
}

void OutputFile::discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (stream_ != nullptr) {
    std::fclose(stream_);  // what it still buffers is not wanted
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace keldoran
