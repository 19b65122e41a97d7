/*
 * Turns rows of samples into hexadecimal text and writes it to a file in large pieces.
 * write_records walks the samples a row at a time and puts the separators each layout needs around
 * the fields that put_field fills from a table of digit pairs. Text gathers in one buffer, written
 * out whenever it passes the chunk size and once more at the end; a tail shorter than a row is
 * left out.
 */
#include "programs/encode/record_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "viewer/image_layout.hpp"

namespace keldoran {

namespace {

constexpr int fields_per_record = 4;
constexpr int samples_per_field = samples_per_row / fields_per_record;
// Records are gathered into writes of about this size.
constexpr std::size_t chunk_bytes = 64 * 1024;

// Both digits of every sample, ready to copy.
constexpr std::array<char, 512> digit_pairs = [] {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<char, 512> pairs{};
  for (int sample = 0; sample < 256; ++sample) {
    // Sample 175 (0xAF) puts 'A' at 350 and 'F' at 351.
    pairs[2 * sample] = digits[sample >> 4];
    pairs[2 * sample + 1] = digits[sample & 0xF];
  }
  return pairs;
}();

// Returns the place just past the field; the caller must have left room for it.
char* put_field(char* at, const std::uint8_t* samples, bool quoted) {
  if (quoted) *at++ = '"';
  for (int i = 0; i < samples_per_field; ++i) {
    std::memcpy(at, &digit_pairs[2 * static_cast<std::size_t>(samples[i])], 2);
    at += 2;
  }
  if (quoted) *at++ = '"';
  return at;
}

}  // namespace

void write_records(std::FILE* file, std::span<const std::uint8_t> samples, Layout layout) {
  const bool quoted = layout == Layout::quoted;
  // The longest record: four quoted fields, their separators and line ends.
  constexpr std::size_t longest_record = fields_per_record * (2 * samples_per_field + 2 + 3);
  // Fullness is tested only after a whole record, so the text can pass chunk_bytes by at most one
  // record; the extra room takes that.
  std::vector<char> text(chunk_bytes + longest_record);
  char* at = text.data();
  for (std::size_t start = 0; start + samples_per_row <= samples.size(); start += samples_per_row) {
    for (int field = 0; field < fields_per_record; ++field) {
      bool first_of_file = start == 0 && field == 0;
      // The comma goes before a field, not after it, so it also joins one record to the next and
      // none trails at the end.
      if (layout == Layout::commas && !first_of_file) *at++ = ',';
      if ((layout == Layout::records || layout == Layout::quoted) && field > 0) *at++ = ',';
      at = put_field(at, samples.data() + start + static_cast<std::size_t>(field * samples_per_field), quoted);
      if (layout == Layout::lines) at = std::copy_n("\r\n", 2, at);
    }
    if (layout == Layout::records || layout == Layout::quoted) at = std::copy_n("\r\n", 2, at);
    if (static_cast<std::size_t>(at - text.data()) >= chunk_bytes) {
      std::fwrite(text.data(), 1, static_cast<std::size_t>(at - text.data()), file);
      at = text.data();
    }
  }
  std::fwrite(text.data(), 1, static_cast<std::size_t>(at - text.data()), file);
}

}  // namespace keldoran
