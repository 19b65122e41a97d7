// Any record text and position: a value in -15..255, or error 13.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runtime/errors.hpp"
#include "viewer/image_layout.hpp"
#include "viewer/pair_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte is spent on the position; without it, size - 1 below would wrap round.
  if (size == 0) return 0;
  // Positions are odd and count from 1: byte 0 gives 1, byte 1 gives 3.
  auto position = static_cast<std::int16_t>(1 + 2 * (data[0] % keldoran::samples_per_row));
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    keldoran::Real value = keldoran::decode_pair(text, position);
    if (value < -15 || value > 255 || value != keldoran::round_to_int(value)) std::abort();
  } catch (const keldoran::RunTimeError& error) {
    // An error with another number aborts too.
    if (error.number != keldoran::error::type_mismatch) std::abort();
  }
  return 0;
}
