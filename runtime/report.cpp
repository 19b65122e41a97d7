#include "runtime/report.hpp"

#include <algorithm>
#include <cstring>

#include "runtime/code_address.hpp"
#include "runtime/standard_output.hpp"

namespace keldoran {

void ReportText::append(std::string_view piece) {
  std::size_t taken = std::min(piece.size(), capacity - size_);
  if (taken != 0) std::memcpy(bytes_.data() + size_, piece.data(), taken);
  size_ += taken;
}

ReportText format_report(const RunTimeError& error) {
  ReportText report;
  report.append(line_break);
  report.append(error_text(error.number));
  // No statement of the program carries a line number, so the line is 0.
  report.append(" in line 0 of module ");
  report.append(module_name);
  report.append(" at address ");
  // Nine characters: held within the string itself, off the heap.
  report.append(format_code_address(error.code_address));
  report.append(line_break);
  return report;
}

ReportText format_report(const StartupError& error) {
  ReportText report;
  report.append(line_break);
  report.append(error.text);
  report.append(line_break);
  return report;
}

}  // namespace keldoran
