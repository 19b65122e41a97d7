#include "programs/encode/byte_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/descriptors.hpp"
#include "runtime/quoted_name.hpp"
#include "cli/tool_main.hpp"
#include "programs/encode/end_request.hpp"

namespace keldoran {

namespace {

constexpr std::size_t buffer_size = 64 * 1024;
// What a pipe may bring for a reader that seeks: far more than the largest
// picture it takes, held in a temporary file.
constexpr std::uint64_t largest_copy = std::uint64_t{1} << 30;

}  // namespace

std::string picture_name(const std::string& path) { return path == "-" ? "standard input" : quoted_name(path); }

ByteSource::ByteSource(const std::string& path) : name_(picture_name(path)), buffer_(buffer_size) {
  if (path == "-") {
    fd_ = 0;
  } else {
    fd_ = open_read_only(path);
    // Where a folder cannot be opened as a file, the open says so.
    if (fd_ < 0 && errno == EISDIR) fail(name_ + " is a folder, not a picture");
    if (fd_ < 0) fail(name_ + ": " + system_text(errno));
  }
  struct stat status {};
  if (fstat(fd_, &status) != 0) fail(name_ + ": " + system_text(errno));
  if (S_ISDIR(status.st_mode)) fail(name_ + " is a folder, not a picture");
  seekable_ = S_ISREG(status.st_mode) && lseek(fd_, 0, SEEK_CUR) == 0;
}

ByteSource::~ByteSource() {
  if (fd_ > 0) close(fd_);
}

bool ByteSource::fill() {
  if (at_end_) return false;
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  while (true) {
    ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      // An input that never ends must not outlast a request to end.
      end_if_asked();
      return true;
    }
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    // A signal cuts a read short only to be looked at.
    end_if_asked();
    if (errno != EINTR) fail(name_ + ": " + system_text(errno));
  }
}

std::string ByteSource::peek(std::size_t count) {
  while (end_ - start_ < count && fill()) {
  }
  std::size_t have = std::min(count, end_ - start_);
  return std::string(reinterpret_cast<const char*>(buffer_.data() + start_), have);
}

std::size_t ByteSource::read(void* into, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(into);
  std::size_t done = 0;
  while (done < count) {
    if (start_ == end_ && !fill()) break;
    std::size_t take = std::min(count - done, end_ - start_);
    std::memcpy(out + done, buffer_.data() + start_, take);
    start_ += take;
    done += take;
  }
  return done;
}

void ByteSource::read_exactly(void* into, std::size_t count, const char* what) {
  if (read(into, count) != count) fail(name_ + ": cut short in its " + what);
}

int ByteSource::read_byte() {
  if (start_ == end_ && !fill()) return -1;
  return buffer_[start_++];
}

// A pipe cannot be read twice or out of order: its bytes go to a nameless
// temporary file first.
int ByteSource::reopenable_descriptor() {
  if (seekable_) {
    int fd = dup(fd_);
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) fail(name_ + ": " + system_text(errno));
    return fd;
  }
  int fd = open_nameless_temporary();
  if (fd < 0) fail(name_ + ": no temporary file to hold it (" + system_text(errno) + ")");
  std::vector<char> chunk(1 << 16);
  std::uint64_t held = 0;
  while (std::size_t got = read(chunk.data(), chunk.size())) {
    held += got;
    if (held > largest_copy) {
      close(fd);
      fail(name_ + ": more than " + std::to_string(largest_copy >> 30) +
           " GiB through a pipe, more than keldoran-encode holds; name the file instead");
    }
    if (write(fd, chunk.data(), got) != static_cast<ssize_t>(got)) {
      int error_number = errno;
      close(fd);
      fail(name_ + ": no room to hold it (" + system_text(error_number) + ")");
    }
    end_if_asked();
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace keldoran
