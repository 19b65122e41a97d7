#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

namespace keldoran {

// How the fields of 50 hexadecimal digits, four a record, are laid out;
// the viewer's field reader takes each the same.
enum class Layout {
  records,  // a record a line: fields separated by commas, CR LF at the end
  commas,   // every field separated by a comma, no line ends at all
  lines,    // a field a line, each ending in CR LF
  quoted,   // as records, each field in double quotes
};

// Writes one record for every 100 samples, in order.
void write_records(std::FILE* file, std::span<const std::uint8_t> samples, Layout layout);

}  // namespace keldoran
