#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keldoran {

// Where an X display named like ":0", "unix:1.0" or "host:2" lives.
struct XDisplayAddress {
  // Empty for the local machine's sockets.
  std::string host;
  int display = 0;
  int screen = 0;
};

// Nothing for a name this program cannot reach by itself (such as a socket
// path); the X library still gets to try it.
std::optional<XDisplayAddress> parse_x_display(std::string_view name);

}  // namespace keldoran
