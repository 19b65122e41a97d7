#include "runtime/io_errors.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "runtime/error_table.hpp"
#include "runtime/errors.hpp"

namespace keldoran {

namespace {

// A failure not listed here counts as "File not found" when opening and as a
// device failure when reading.
constexpr std::array open_errors{
    ErrorMapping{ENOENT, error::file_not_found},
    ErrorMapping{EMFILE, error::file_not_found},
    ErrorMapping{ENFILE, error::file_not_found},
    ErrorMapping{ENOTDIR, error::path_not_found},
    ErrorMapping{ELOOP, error::path_not_found},
    ErrorMapping{EISDIR, error::path_file_access_error},
    ErrorMapping{EACCES, error::path_file_access_error},
    ErrorMapping{EPERM, error::path_file_access_error},
    ErrorMapping{EWOULDBLOCK, error::permission_denied},
    ErrorMapping{ENOMEM, error::out_of_memory},
    ErrorMapping{EIO, error::device_io_error},
    ErrorMapping{ENOMEDIUM, error::disk_not_ready},
    ErrorMapping{EMEDIUMTYPE, error::disk_media_error},
};

constexpr std::array read_errors{
    ErrorMapping{EIO, error::device_io_error},
    ErrorMapping{EACCES, error::path_file_access_error},
    ErrorMapping{EPERM, error::path_file_access_error},
    ErrorMapping{ENOMEDIUM, error::disk_not_ready},
};

}  // namespace

std::uint8_t open_error_for(int system_error) {
  // A relative name cannot be completed when the current directory has been
  // removed; the system only says the name is missing.
  char where[PATH_MAX];
  if (system_error == ENOENT && getcwd(where, sizeof where) == nullptr && errno == ENOENT) {
    return error::device_unavailable;
  }
  return look_up_error(open_errors, system_error, error::file_not_found);
}

std::uint8_t read_error_for(int system_error) {
  return look_up_error(read_errors, system_error, error::device_io_error);
}

}  // namespace keldoran
