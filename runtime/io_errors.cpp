#include "runtime/io_errors.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include "runtime/errors.hpp"

namespace keldoran {

namespace {

using Mapping = std::pair<int, std::uint8_t>;

// A failure not listed here counts as "File not found" when opening and as a
// device failure when reading.
constexpr std::array open_errors{
    Mapping{ENOENT, error::file_not_found},
    Mapping{EMFILE, error::file_not_found},
    Mapping{ENFILE, error::file_not_found},
    Mapping{ENOTDIR, error::path_not_found},
    Mapping{ELOOP, error::path_not_found},
    Mapping{EISDIR, error::path_file_access_error},
    Mapping{EACCES, error::path_file_access_error},
    Mapping{EPERM, error::path_file_access_error},
    Mapping{EWOULDBLOCK, error::permission_denied},
    Mapping{ENOMEM, error::out_of_memory},
    Mapping{EIO, error::device_io_error},
    Mapping{ENOMEDIUM, error::disk_not_ready},
    Mapping{EMEDIUMTYPE, error::disk_media_error},
};

constexpr std::array read_errors{
    Mapping{EIO, error::device_io_error},
    Mapping{EACCES, error::path_file_access_error},
    Mapping{EPERM, error::path_file_access_error},
    Mapping{ENOMEDIUM, error::disk_not_ready},
};

template <std::size_t N>
std::uint8_t look_up(const std::array<Mapping, N>& table, int system_error, std::uint8_t otherwise) {
  for (const auto& [code, number] : table) {
    if (code == system_error) return number;
  }
  return otherwise;
}

}  // namespace

std::uint8_t open_error_for(int system_error) {
  // A relative name cannot be completed when the current directory has been
  // removed; the system only says the name is missing.
  char where[PATH_MAX];
  if (system_error == ENOENT && getcwd(where, sizeof where) == nullptr && errno == ENOENT) {
    return error::device_unavailable;
  }
  return look_up(open_errors, system_error, error::file_not_found);
}

std::uint8_t read_error_for(int system_error) {
  return look_up(read_errors, system_error, error::device_io_error);
}

}  // namespace keldoran
