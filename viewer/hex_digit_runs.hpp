#pragma once

#include <cstddef>

namespace keldoran {

// Bulk tests over bytes already in memory, sixteen or thirty-two at a time
// where the processor allows.

// How many of the `size` bytes from `bytes` on are hexadecimal digits before
// the first that is not.
std::size_t count_hex_digits(const char* bytes, std::size_t size);

// What a place of a plain record may hold, one bit or two per kind of byte:
// a byte fits a place when the bits of its own kind are among the place's.
namespace record_place {
inline constexpr unsigned char hex_digit = 0x03;
inline constexpr unsigned char comma = 0x04;
inline constexpr unsigned char carriage_return = 0x08;
inline constexpr unsigned char line_feed = 0x10;
}  // namespace record_place

// The kind of `byte`; 0 for a byte no plain record holds.
unsigned char record_place_of(char byte);

// How many records of `length` bytes, one after another from `bytes` on and
// wholly within its `size`, up to `most`, hold at every place a byte that
// fits what `places` allows there. `length` is at least 16.
std::size_t count_fitting_records(const char* bytes, std::size_t size, const unsigned char* places,
                                  std::size_t length, std::size_t most);

}  // namespace keldoran
