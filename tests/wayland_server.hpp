#pragma once

#include <sys/types.h>

#include <string>

#include "tests/process.hpp"
#include "tests/x_server.hpp"

namespace keldoran::testing {

// A Weston compositor of the test's own, with a fresh runtime folder. On an
// X server it draws its output into a window there, and that server's
// keyboard is its seat's; headless, it has no keyboard.
class WaylandServer {
 public:
  explicit WaylandServer(const XServer& host);
  struct Headless {};
  explicit WaylandServer(Headless);
  ~WaylandServer();
  WaylandServer(const WaylandServer&) = delete;
  WaylandServer& operator=(const WaylandServer&) = delete;

  bool running() const { return ready_; }
  // The compositor goes away as if it crashed.
  void kill_now();

  // The environment of a Wayland client of this compositor, with no X
  // display.
  Environment client_environment() const;

 private:
  void start(const std::string& backend, const XServer* host);
  pid_t pid_ = -1;
  std::string runtime_dir_;
  std::string socket_ = "keldoran-test";
  bool ready_ = false;
};

}  // namespace keldoran::testing
