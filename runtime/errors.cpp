#include "runtime/errors.hpp"

#include "runtime/code_address.hpp"

namespace keldoran {

// Kept out of line so the return address names the caller's failing call.
[[noreturn]] __attribute__((noinline)) void raise_error(std::uint8_t number) {
  throw RunTimeError{number, code_offset(__builtin_return_address(0))};
}

[[noreturn]] __attribute__((noinline)) void raise_error(std::uint8_t number, int system_error) {
  throw RunTimeError{number, code_offset(__builtin_return_address(0)), system_error};
}

}  // namespace keldoran
