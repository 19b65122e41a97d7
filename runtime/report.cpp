#include "runtime/report.hpp"

#include "runtime/code_address.hpp"
#include "runtime/standard_output.hpp"

namespace keldoran {

std::string format_report(const RunTimeError& error) {
  std::string report{line_break};
  report += error_text(error.number);
  // No statement of the program carries a line number, so the line is 0.
  report += " in line 0 of module ";
  report += module_name;
  report += " at address ";
  report += format_code_address(error.code_address);
  report += line_break;
  return report;
}

std::string format_report(const StartupError& error) {
  std::string report{line_break};
  report += error.text;
  report += line_break;
  return report;
}

}  // namespace keldoran
