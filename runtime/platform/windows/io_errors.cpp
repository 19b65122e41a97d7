#include <windows.h>

#include "runtime/error_table.hpp"
#include "runtime/errors.hpp"
#include "runtime/io_errors.hpp"

namespace keldoran {

namespace {

// System error codes; one not listed counts as "File not found" when
// opening and as a device failure when reading, as elsewhere.
constexpr std::array open_errors{
    ErrorMapping{ERROR_FILE_NOT_FOUND, error::file_not_found},
    ErrorMapping{ERROR_TOO_MANY_OPEN_FILES, error::file_not_found},
    ErrorMapping{ERROR_PATH_NOT_FOUND, error::path_not_found},
    ErrorMapping{ERROR_DIRECTORY, error::path_not_found},
    ErrorMapping{ERROR_ACCESS_DENIED, error::path_file_access_error},
    // Another process holds the file shut to readers or locked.
    ErrorMapping{ERROR_SHARING_VIOLATION, error::permission_denied},
    ErrorMapping{ERROR_LOCK_VIOLATION, error::permission_denied},
    ErrorMapping{ERROR_NOT_ENOUGH_MEMORY, error::out_of_memory},
    ErrorMapping{ERROR_OUTOFMEMORY, error::out_of_memory},
    ErrorMapping{ERROR_IO_DEVICE, error::device_io_error},
    ErrorMapping{ERROR_GEN_FAILURE, error::device_io_error},
    ErrorMapping{ERROR_NOT_READY, error::disk_not_ready},
    ErrorMapping{ERROR_CRC, error::disk_media_error},
    ErrorMapping{ERROR_SECTOR_NOT_FOUND, error::disk_media_error},
};

constexpr std::array read_errors{
    ErrorMapping{ERROR_IO_DEVICE, error::device_io_error},
    ErrorMapping{ERROR_ACCESS_DENIED, error::path_file_access_error},
    ErrorMapping{ERROR_NOT_READY, error::disk_not_ready},
};

}  // namespace

std::uint8_t open_error_for(int system_error) { return look_up_error(open_errors, system_error, error::file_not_found); }

std::uint8_t read_error_for(int system_error) { return look_up_error(read_errors, system_error, error::device_io_error); }

}  // namespace keldoran
