#pragma once

#include <cstddef>

namespace keldoran {

// Bulk tests over bytes already in memory, sixteen at a time where the
// processor allows.

// How many of the `size` bytes from `bytes` on are hexadecimal digits before
// the first that is not.
std::size_t count_hex_digits(const char* bytes, std::size_t size);

// Whether the `length` bytes from `bytes` on follow a pattern: where
// `digit_places` holds FFh any hexadecimal digit, elsewhere exactly the byte
// in `exact`. `exact` holds a digit at the digit places. `length` is at
// least 16.
bool matches_digit_pattern(const char* bytes, const unsigned char* exact, const unsigned char* digit_places,
                           std::size_t length);

}  // namespace keldoran
