#include "runtime/platform/file_status.hpp"

#include <windows.h>

#include "runtime/platform/windows/handles.hpp"
#include "runtime/platform/windows/system_errors.hpp"
#include "runtime/platform/windows/wide_text.hpp"

namespace keldoran {

namespace {

// The C library's stat gives every file the index 0: the volume's serial
// number and the file's index tell files apart.
FileStatus status_of_handle(HANDLE handle) {
  FileStatus status;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    status.kind = FileStatus::Kind::other;
    return status;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0) {
    status.error = errno_for_system_error(GetLastError());
    return status;
  }
  status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileStatus::Kind::folder
                                                                        : FileStatus::Kind::regular;
  status.identity = {info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return status;
}

}  // namespace

FileStatus status_of_path(const std::string& path) {
  // Opened for no access at all, so even a file others hold shut can be
  // looked at; folders need the backup flag to be opened.
  HANDLE handle = CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    FileStatus status;
    status.error = errno_for_system_error(GetLastError());
    return status;
  }
  FileStatus status = status_of_handle(handle);
  CloseHandle(handle);
  return status;
}

FileStatus status_of_standard_input() {
  return status_of_handle(handle_of(0));
}

}  // namespace keldoran
