/*
 * Picks the folder entry that equals the landscape's file name but for ASCII case, fed one entry
 * at a time.
 */
#include "runtime/landscape_name_choice.hpp"

#include <cstddef>

#include "runtime/input_file.hpp"

namespace keldoran {

namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

void LandscapeNameChoice::consider(std::string_view entry) {
  // Keeping the smallest match makes the result independent of listing order: for a name "abc",
  // "ABC" beats "Abc" because 'B' sorts before 'b'.
  if (equal_ignoring_ascii_case(entry, landscape_file_name) && (!first_ || entry < *first_)) {
    first_ = std::string{entry};
  }
}

std::string LandscapeNameChoice::chosen() const { return first_.value_or(std::string{landscape_file_name}); }

}  // namespace keldoran
