#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/conversions.hpp"

namespace keldoran {

// The value of the pair of characters at `position` (1, 3, .., 199) of a
// record's text, read as a hexadecimal number: -15..255. Error 13 for a
// percent sign or ampersand where the first digit belongs.
Real decode_pair(std::string_view record_text, std::int16_t position);

}  // namespace keldoran
