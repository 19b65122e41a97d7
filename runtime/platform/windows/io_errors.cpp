#include <windows.h>

#include <array>
#include <utility>

#include "runtime/errors.hpp"
#include "runtime/io_errors.hpp"

namespace keldoran {

namespace {

using Mapping = std::pair<int, std::uint8_t>;

// System error codes; one not listed counts as "File not found" when
// opening and as a device failure when reading, as elsewhere.
constexpr std::array open_errors{
    Mapping{ERROR_FILE_NOT_FOUND, error::file_not_found},
    Mapping{ERROR_TOO_MANY_OPEN_FILES, error::file_not_found},
    Mapping{ERROR_PATH_NOT_FOUND, error::path_not_found},
    Mapping{ERROR_DIRECTORY, error::path_not_found},
    Mapping{ERROR_ACCESS_DENIED, error::path_file_access_error},
    // Another process holds the file shut to readers or locked.
    Mapping{ERROR_SHARING_VIOLATION, error::permission_denied},
    Mapping{ERROR_LOCK_VIOLATION, error::permission_denied},
    Mapping{ERROR_NOT_ENOUGH_MEMORY, error::out_of_memory},
    Mapping{ERROR_OUTOFMEMORY, error::out_of_memory},
    Mapping{ERROR_IO_DEVICE, error::device_io_error},
    Mapping{ERROR_GEN_FAILURE, error::device_io_error},
    Mapping{ERROR_NOT_READY, error::disk_not_ready},
    Mapping{ERROR_CRC, error::disk_media_error},
    Mapping{ERROR_SECTOR_NOT_FOUND, error::disk_media_error},
};

constexpr std::array read_errors{
    Mapping{ERROR_IO_DEVICE, error::device_io_error},
    Mapping{ERROR_ACCESS_DENIED, error::path_file_access_error},
    Mapping{ERROR_NOT_READY, error::disk_not_ready},
};

template <std::size_t N>
std::uint8_t look_up(const std::array<Mapping, N>& table, int system_error, std::uint8_t otherwise) {
  for (const auto& [code, number] : table) {
    if (code == system_error) return number;
  }
  return otherwise;
}

}  // namespace

std::uint8_t open_error_for(int system_error) { return look_up(open_errors, system_error, error::file_not_found); }

std::uint8_t read_error_for(int system_error) { return look_up(read_errors, system_error, error::device_io_error); }

}  // namespace keldoran
