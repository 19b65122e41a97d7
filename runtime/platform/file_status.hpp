#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace keldoran {

// Which file a path names, the same for every path to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// What a path names, links followed.
struct FileStatus {
  enum class Kind { missing, regular, folder, other };
  Kind kind = Kind::missing;
  FileIdentity identity;
  // The C library's error number when missing.
  int error = 0;
};

FileStatus status_of_path(const std::string& path);
FileStatus status_of_standard_input();

}  // namespace keldoran
