#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "cli/output_file.hpp"
#include "runtime/platform/file_status.hpp"
#include "runtime/platform/windows/wide_text.hpp"

namespace keldoran {

namespace {

// Room left in a file name for the dot and the random part.
constexpr std::size_t longest_kept_base = 200;

std::string system_text(int error_number) { return std::error_code(error_number, std::generic_category()).message(); }

std::string random_suffix(std::mt19937& generator) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  std::string suffix(8, ' ');
  for (char& c : suffix) c = letters[pick(generator)];
  return suffix;
}

std::size_t last_separator(const std::string& path) { return path.find_last_of("/\\:"); }

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  destination_ = target_;
  std::size_t slash = last_separator(destination_);
  std::string folder = slash == std::string::npos ? "" : destination_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
  FileStatus existing = status_of_path(destination_);
  if (base.empty() || base == "." || base == ".." || existing.kind == FileStatus::Kind::folder) {
    fail(EISDIR);
    return;
  }
  if (existing.kind == FileStatus::Kind::other) {
    // A device such as NUL, or a pipe, cannot be replaced, only written to.
    fd_ = _wopen(widen(destination_).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) {
      fail(errno);
      return;
    }
    open_stream();
    return;
  }
  std::string prefix = folder + base.substr(0, longest_kept_base) + ".";
  std::mt19937 generator{std::random_device{}()};
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = prefix + random_suffix(generator) + ".tmp";
    fd = _wopen(widen(temporary_).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int error_number = errno;
    temporary_.clear();
    fail(error_number);
    return;
  }
  // Hidden while it is written, so that a listing of the folder does not
  // show a file still being written.
  SetFileAttributesW(widen(temporary_).c_str(), FILE_ATTRIBUTE_HIDDEN);
  fd_ = fd;
  open_stream();
}

void OutputFile::open_stream() {
  stream_ = _fdopen(fd_, "wb");
  if (stream_ == nullptr) fail(errno);
}

OutputFile::~OutputFile() { discard(); }

std::FILE* OutputFile::stream() { return stream_; }

bool OutputFile::commit() {
  if (stream_ == nullptr) {
    if (problem_.empty()) fail(EBADF);
    return false;
  }
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
    fail(errno != 0 ? errno : EIO);
    return false;
  }
  if (!temporary_.empty() && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd_))) == 0) {
    fail(errno_for_system_error(GetLastError()));
    return false;
  }
  // The stream owns the descriptor and closes it.
  int closed = std::fclose(stream_);
  stream_ = nullptr;
  fd_ = -1;
  if (closed != 0) {
    fail(errno);
    return false;
  }
  if (!temporary_.empty()) {
    std::wstring temporary = widen(temporary_);
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExW(temporary.c_str(), widen(destination_).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      fail(errno_for_system_error(GetLastError()));
      return false;
    }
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
  if (stream_ != nullptr) {
    std::fclose(stream_);  // what it still buffers is not wanted
    stream_ = nullptr;
    fd_ = -1;
  }
  if (fd_ >= 0) {
    _close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    _wunlink(widen(temporary_).c_str());
    temporary_.clear();
  }
}

bool same_file(const std::string& a, const std::string& b) {
  FileStatus first = status_of_path(a);
  FileStatus second = status_of_path(b);
  if (first.kind == FileStatus::Kind::missing || second.kind == FileStatus::Kind::missing) return false;
  return first.kind != FileStatus::Kind::other && first.identity == second.identity;
}

}  // namespace keldoran
