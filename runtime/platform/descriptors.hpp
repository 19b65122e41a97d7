#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keldoran {

// A file opened for reading only, as raw bytes; -1 with errno set (EISDIR
// for a folder where folders cannot be opened so).
int open_read_only(const std::string& path);

// A new empty file for reading and writing that no name reaches and that
// goes with its last descriptor, in the temporary folder; -1 with errno set.
int open_nameless_temporary();

// Up to `count` bytes from `offset`, as pread; -1 with errno set. Windows
// moves the file's place too.
long read_at(int fd, void* into, std::size_t count, std::int64_t offset);

}  // namespace keldoran
