#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <optional>

#include "runtime/errors.hpp"
#include "runtime/input_file.hpp"
#include "runtime/io_errors.hpp"
#include "runtime/landscape_name_choice.hpp"
#include "runtime/platform/windows/handles.hpp"
#include "runtime/platform/windows/system_errors.hpp"
#include "runtime/platform/windows/wide_text.hpp"

namespace keldoran {

namespace {

// The C library's number for why an open failed, as the tools tell it: a
// folder is one, not a file refused, and another holder's lock is a lock.
int open_failure_reason(const std::wstring& name, DWORD code) {
  if (code == ERROR_ACCESS_DENIED && names_folder(name)) return EISDIR;
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return EWOULDBLOCK;
  return errno_for_system_error(code);
}

[[noreturn]] void refuse_open(InputFile& file, DWORD code, int reason) {
  file.close();
  raise_error(open_error_for(static_cast<int>(code)), reason);
}

}  // namespace

std::string find_landscape_name() {
  std::string name{landscape_file_name};
  if (GetFileAttributesW(widen(name).c_str()) != INVALID_FILE_ATTRIBUTES) return name;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(L"*", &entry);
  if (search == INVALID_HANDLE_VALUE) return name;
  LandscapeNameChoice choice;
  do {
    choice.consider(narrow(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return choice.chosen();
}

InputFile::~InputFile() { close(); }

void InputFile::fail_open(int system_error) {
  refuse_open(*this, static_cast<DWORD>(system_error), errno_for_system_error(static_cast<DWORD>(system_error)));
}

void InputFile::open(const LandscapeLocation& where, const std::function<void()>& before_waiting) {
  close();
  if (where.kind == LandscapeLocation::Kind::standard_input) {
    fd_ = 0;
    owns_fd_ = false;
  } else {
    std::string name = where.kind == LandscapeLocation::Kind::path ? where.path : find_landscape_name();
    if (before_waiting) before_waiting();
    // Others may go on reading, writing or renaming it: the file is only
    // read. A directory cannot be opened this way and reports access denied.
    std::wstring wide_name = widen(name);
    HANDLE file = CreateFileW(wide_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      refuse_open(*this, code, open_failure_reason(wide_name, code));
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) {
      CloseHandle(file);
      fail_open(ERROR_TOO_MANY_OPEN_FILES);
    }
    owns_fd_ = true;
  }
  buffer_ = allocate_bytes(buffer_size);
  if (!buffer_) fail_open(ERROR_NOT_ENOUGH_MEMORY);
}

void InputFile::close() {
  if (fd_ >= 0 && owns_fd_) _close(fd_);
  fd_ = -1;
  owns_fd_ = false;
  buffer_.reset();
}

bool InputFile::ready_to_read() const {
  HANDLE handle = handle_of(fd_);
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A pipe whose writer is gone is ready too: its end can be read.
      return PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0 || available != 0;
    }
    case FILE_TYPE_CHAR:
      return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    default:
      return true;
  }
}

std::optional<std::size_t> InputFile::read_some() {
  DWORD count = 0;
  if (ReadFile(handle_of(fd_), buffer_.get(), buffer_size, &count, nullptr)) return count;
  DWORD failure = GetLastError();
  // The writer closed its end of the pipe: the end of the file.
  if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) return 0;
  // A console event cut the read short, so the caller can look at it.
  if (failure == ERROR_OPERATION_ABORTED) return std::nullopt;
  raise_error(read_error_for(static_cast<int>(failure)));
}

}  // namespace keldoran
