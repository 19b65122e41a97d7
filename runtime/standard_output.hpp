#pragma once

#include <string_view>

namespace keldoran {

inline constexpr std::string_view line_break = "\r\n";

// Standard output as the program uses it: written straight to the file
// descriptor, unbuffered, so nothing is lost or reordered. A failed write
// (closed descriptor, full disk, reader gone) is dropped: the report and
// the redirected caption are best effort and never change the outcome.
struct StandardOutput {
  int fd = 1;
  // Whether standard output is the terminal; decided once at start-up.
  bool is_console = true;

  void write(std::string_view bytes) const;
};

}  // namespace keldoran
