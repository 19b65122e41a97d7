/*
 * Maps run-time error numbers to their fixed texts by a linear search of a small constant table.
 */
#include <array>
#include <utility>

#include "runtime/errors.hpp"

namespace keldoran {

namespace {

using Entry = std::pair<std::uint8_t, std::string_view>;

// A number added to errors.hpp needs an entry here, or it is reported as "Unprintable error".
// Order does not matter while the numbers are distinct.
constexpr std::array error_texts{
    Entry{error::illegal_function_call, "Illegal function call"},
    Entry{error::overflow, "Overflow"},
    Entry{error::out_of_memory, "Out of memory"},
    Entry{error::type_mismatch, "Type mismatch"},
    Entry{error::out_of_string_space, "Out of string space"},
    Entry{error::file_not_found, "File not found"},
    Entry{error::device_io_error, "Device I/O error"},
    Entry{error::input_past_end, "Input past end of file"},
    Entry{error::device_unavailable, "Device unavailable"},
    Entry{error::permission_denied, "Permission denied"},
    Entry{error::disk_not_ready, "Disk not ready"},
    Entry{error::disk_media_error, "Disk-media error"},
    Entry{error::path_file_access_error, "Path/File access error"},
    Entry{error::path_not_found, "Path not found"},
};

}  // namespace

// The view points into a string literal, so it stays valid for the whole run; 6 gives "Overflow".
std::string_view error_text(std::uint8_t number) {
  for (const auto& [code, text] : error_texts) {
    if (code == number) return text;
  }
  return "Unprintable error";
}

}  // namespace keldoran
