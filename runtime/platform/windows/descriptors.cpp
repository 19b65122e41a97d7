#include "runtime/platform/descriptors.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

#include "runtime/platform/windows/handles.hpp"
#include "runtime/platform/windows/system_errors.hpp"
#include "runtime/platform/windows/wide_text.hpp"

namespace keldoran {

// A folder cannot be opened as a file here: EISDIR says why.
int open_read_only(const std::string& path) {
  std::wstring name = widen(path);
  int fd = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0 && errno == EACCES && names_folder(name)) errno = EISDIR;
  return fd;
}

// A name no other run picks, deleted by the system with the last
// descriptor; Windows lets no open file lose its name.
int open_nameless_temporary() {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    errno = ENOENT;
    return -1;
  }
  std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<unsigned> pick(0, 0xFFFFFF);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = std::wstring(folder) + L"keldoran-encode." + std::to_wstring(pick(generator)) + L".tmp";
    int fd = _wopen(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY |
                                       _O_SHORT_LIVED,
                    _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

long read_at(int fd, void* into, std::size_t count, std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(handle_of(fd), into, static_cast<DWORD>(count), &got, &at)) return static_cast<long>(got);
  DWORD failure = GetLastError();
  if (failure == ERROR_HANDLE_EOF) return 0;
  errno = errno_for_system_error(failure);
  return -1;
}

}  // namespace keldoran
