#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

#include "cli/output_file.hpp"
#include "cli/partial_files.hpp"
#include "runtime/platform/file_status.hpp"
#include "runtime/platform/windows/system_errors.hpp"
#include "runtime/platform/windows/wide_text.hpp"

// Here the new file always has a name: base_ holds the target's whole path,
// partial_ the new file's, and folder_ is not used.

namespace keldoran {

namespace {

// Room left in a file name for the dots, the random part and the mark.
constexpr std::size_t longest_kept_base = 200;

std::string partial_name(const std::string& folder, const std::string& base, std::mt19937& generator) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  std::string name = folder + base.substr(0, longest_kept_base) + ".";
  for (int i = 0; i < 8; ++i) name += letters[pick(generator)];
  return name + std::string{partial_file_mark};
}

}  // namespace

OutputFile::OutputFile(const std::string& target) : base_(target) {
  std::size_t separator = base_.find_last_of("/\\:");
  std::string folder = separator == std::string::npos ? "" : base_.substr(0, separator + 1);
  std::string base = separator == std::string::npos ? base_ : base_.substr(separator + 1);
  FileStatus existing = status_of_path(base_);
  if (base.empty() || base == "." || base == ".." || existing.kind == FileStatus::Kind::folder) {
    fail(EISDIR);
    return;
  }
  if (existing.kind == FileStatus::Kind::other) {
    open_directly();
    return;
  }
  std::mt19937 generator{std::random_device{}()};
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    partial_ = partial_name(folder, base, generator);
    // Hidden, so that a listing of the folder does not show a file still
    // being written.
    HANDLE file = CreateFileW(widen(partial_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS) continue;
      partial_.clear();
      fail(errno_for_system_error(code));
      return;
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
      CloseHandle(file);
      fail(EMFILE);
      return;
    }
  }
  if (fd_ < 0) {
    partial_.clear();
    fail(EEXIST);
    return;
  }
  open_stream();
}

// A device such as NUL, or a pipe, cannot be replaced, only written to.
void OutputFile::open_directly() {
  direct_ = true;
  fd_ = _wopen(widen(base_).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  open_stream();
}

void OutputFile::open_stream() {
  stream_ = _fdopen(fd_, "wb");
  if (stream_ == nullptr) fail(errno);
}

OutputFile::~OutputFile() { discard(); }

// The stream's own writes leave their error in errno.
int OutputFile::write_failure() const { return errno != 0 ? errno : EIO; }

bool OutputFile::commit() {
  if (!flush_stream()) return false;
  if (!direct_ && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd_))) == 0) {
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
  if (!direct_) {
    std::wstring partial = widen(partial_);
    SetFileAttributesW(partial.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExW(partial.c_str(), widen(base_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      fail(errno_for_system_error(GetLastError()));
      return false;
    }
  }
  partial_.clear();
  return true;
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
  if (!partial_.empty()) {
    DeleteFileW(widen(partial_).c_str());
    partial_.clear();
  }
}

bool same_file(const std::string& a, const std::string& b) {
  FileStatus first = status_of_path(a);
  FileStatus second = status_of_path(b);
  if (first.kind == FileStatus::Kind::missing || second.kind == FileStatus::Kind::missing) return false;
  return first.kind != FileStatus::Kind::other && first.identity == second.identity;
}

}  // namespace keldoran
