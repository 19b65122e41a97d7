#pragma once

#include <windows.h>
#include <io.h>

#include <string>

namespace keldoran {

// The system's handle behind a C library descriptor.
inline HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Whether a name is a folder, which an open for reading refuses as access
// denied.
inline bool names_folder(const std::wstring& name) {
  DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace keldoran
