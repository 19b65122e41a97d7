#pragma once

#include <cstdint>
#include <string_view>

namespace keldoran {

// Numbers of the run-time errors this program can raise.
namespace error {
inline constexpr std::uint8_t illegal_function_call = 5;
inline constexpr std::uint8_t overflow = 6;
inline constexpr std::uint8_t out_of_memory = 7;
inline constexpr std::uint8_t type_mismatch = 13;
inline constexpr std::uint8_t out_of_string_space = 14;
inline constexpr std::uint8_t file_not_found = 53;
inline constexpr std::uint8_t device_io_error = 57;
inline constexpr std::uint8_t input_past_end = 62;
inline constexpr std::uint8_t device_unavailable = 68;
inline constexpr std::uint8_t permission_denied = 70;
inline constexpr std::uint8_t disk_not_ready = 71;
inline constexpr std::uint8_t disk_media_error = 72;
inline constexpr std::uint8_t path_file_access_error = 75;
inline constexpr std::uint8_t path_not_found = 76;
}  // namespace error

// The fixed text of an ordinary error; "Unprintable error" for a number
// without one, and for 255.
std::string_view error_text(std::uint8_t number);

// An ordinary run-time error in flight. `code_address` is where it was
// raised, as an offset into the program's executable.
struct RunTimeError {
  std::uint8_t number;
  std::uint32_t code_address;
  // The host system's error number behind it, for tools that tell the
  // system's reason too; 0 when there is none. The report never shows it.
  int system_error = 0;
};

// A start-up error has its own text, no number and no place.
struct StartupError {
  std::string_view text;
};

// The one way a service reports a failure: the error goes to the loading
// loop's trap or to the error report, never back to the caller.
[[noreturn]] void raise_error(std::uint8_t number);
// The same for a failure of the host system, which keeps its reason.
[[noreturn]] void raise_error(std::uint8_t number, int system_error);

}  // namespace keldoran
