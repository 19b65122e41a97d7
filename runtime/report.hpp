#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "runtime/errors.hpp"

namespace keldoran {

inline constexpr std::string_view module_name = "KELDORAN";
inline constexpr std::string_view key_prompt_text = "Hit any key to return to system";

// The report's bytes, held in place: the report must be written even when
// memory has run out. Room for the longest report with some to spare.
class ReportText {
 public:
  static constexpr std::size_t capacity = 128;
  void append(std::string_view piece);
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, capacity> bytes_{};
  std::size_t size_ = 0;
};

// An ordinary error's report: a line break, the text, the place and a line
// break. A start-up error's is the line break, the text and a line break.
ReportText format_report(const RunTimeError& error);
ReportText format_report(const StartupError& error);

}  // namespace keldoran
