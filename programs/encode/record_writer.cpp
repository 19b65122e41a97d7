#include "programs/encode/record_writer.hpp"

#include <string>

#include "viewer/image_layout.hpp"

namespace keldoran {

namespace {

constexpr int fields_per_record = 4;
constexpr int samples_per_field = samples_per_row / fields_per_record;

void append_field(std::string& text, std::span<const std::uint8_t> samples, bool quoted) {
  static constexpr char digits[] = "0123456789ABCDEF";
  if (quoted) text += '"';
  for (std::uint8_t sample : samples) {
    text += digits[sample >> 4];
    text += digits[sample & 0xF];
  }
  if (quoted) text += '"';
}

}  // namespace

void write_records(std::FILE* file, std::span<const std::uint8_t> samples, Layout layout) {
  const bool quoted = layout == Layout::quoted;
  std::string text;
  for (std::size_t start = 0; start + samples_per_row <= samples.size(); start += samples_per_row) {
    text.clear();
    for (int field = 0; field < fields_per_record; ++field) {
      bool first_of_file = start == 0 && field == 0;
      if (layout == Layout::commas && !first_of_file) text += ',';
      if ((layout == Layout::records || layout == Layout::quoted) && field > 0) text += ',';
      append_field(text, samples.subspan(start + static_cast<std::size_t>(field * samples_per_field), samples_per_field),
                   quoted);
      if (layout == Layout::lines) text += "\r\n";
    }
    if (layout == Layout::records || layout == Layout::quoted) text += "\r\n";
    std::fwrite(text.data(), 1, text.size(), file);
  }
}

}  // namespace keldoran
