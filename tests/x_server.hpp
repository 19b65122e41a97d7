#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/png_reader.hpp"
#include "tests/process.hpp"

namespace keldoran::testing {

// An Xvfb of the test's own, with no window manager. -displayfd picks a
// free display, so tests can run side by side. Nested in another server's
// window it is an Xephyr instead, whose size xrandr can change. It keeps
// going when its last client leaves, so that the tests' own clients (a
// screenshot, a key) coming and going never reset it under the program.
class XServer {
 public:
  XServer();
  struct NestedIn {
    const XServer& host;
  };
  explicit XServer(NestedIn nested);
  // Two screens, for DISPLAY=:N.1.
  struct TwoScreens {};
  explicit XServer(TwoScreens);
  // A server without the RENDER extension, as some remote and older ones
  // are.
  struct WithoutRender {};
  explicit XServer(WithoutRender);
  // As users start it: the server resets when its last client leaves.
  struct ResetsWhenEmpty {};
  explicit XServer(ResetsWhenEmpty);
  ~XServer();
  // The server dies as if it crashed.
  void kill_now();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

  static constexpr int width = 1280;
  static constexpr int height = 1024;

 private:
  void start(std::vector<std::string> argv, const Environment& environment, bool resets = false);
  pid_t pid_ = -1;
  std::string display_;
};

// The root window's pixels, as xwd gives them.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::array<std::uint8_t, 3>> rgb;
  std::array<std::uint8_t, 3> at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};
std::optional<Screenshot> take_screenshot(const XServer& server, int screen = 0);

// The 320x200 screen as the window shows it: the centre of each scaled pixel
// of the largest whole-scale 4:3 picture, centred.
std::vector<std::array<std::uint8_t, 3>> screen_in(const Screenshot& shot);

using Colours = std::vector<std::array<std::uint8_t, 3>>;

// The colours a window must show for `dir`/keldoran.dat: keldoran-render's
// PNG of it, with or without the caption, through its palette.
Colours expected_colours(const std::filesystem::path& dir, bool caption = true);
// The same for any landscape file.
Colours expected_colours_of(const std::filesystem::path& landscape, bool caption = true);

// Waits until the screen's picture passes `test`; false if it never does.
bool screen_shows_when(const XServer& server, const std::function<bool(const Colours&)>& test, int screen = 0,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

// Waits, looking every `between_looks`, until `picture` stands centred on
// the screen row for row; -1 then, else the first row that still differed
// when the time was up.
int first_row_unlike(const XServer& server, const IndexedPng& picture, std::chrono::milliseconds limit,
                     std::chrono::milliseconds between_looks);

// A key press through XTEST, as a user's keyboard gives it.
void press_key(const XServer& server, const std::string& key);

// Sends the key every 100 ms until the program exits or the time is up.
std::optional<int> press_until_exit(ProgramRun& run, const XServer& server, const std::string& key,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs an X client on the server and waits for it.
ProcessResult run_x_client(const XServer& server, std::vector<std::string> argv);

// Asks the KELDORAN window to close, as a window manager's close button does.
bool request_close(const XServer& server);

// Stands between programs and `server` on a display of its own, passing
// every byte, and tells whether the server was ever left without a client
// of theirs once the first had come: the moment a server that resets when
// empty would reset under them.
class XConnectionWatch {
 public:
  explicit XConnectionWatch(const XServer& server);
  ~XConnectionWatch();
  XConnectionWatch(const XConnectionWatch&) = delete;
  XConnectionWatch& operator=(const XConnectionWatch&) = delete;
  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  int connections() const { return connections_.load(); }
  bool emptied() const { return emptied_.load(); }
  // From now on: the program's last connection closing is no longer news.
  void stop_watching() { watching_.store(false); }

 private:
  void pass_bytes(std::stop_token stop);
  std::string upstream_;
  std::string socket_path_;
  std::string display_;
  int listener_ = -1;
  std::atomic<int> connections_{0};
  std::atomic<bool> emptied_{false};
  std::atomic<bool> watching_{true};
  std::jthread thread_;
};

// Destroys the KELDORAN window, as another client may.
bool destroy_window(const XServer& server);

// What a window manager that has exited leaves behind: the root names a
// check window that no longer exists. Kept while this lives, since the
// server would forget it on a reset.
class StaleWindowManagerCheck {
 public:
  explicit StaleWindowManagerCheck(const XServer& server);
  ~StaleWindowManagerCheck();
  StaleWindowManagerCheck(const StaleWindowManagerCheck&) = delete;
  StaleWindowManagerCheck& operator=(const StaleWindowManagerCheck&) = delete;
  bool planted() const { return planted_; }

 private:
  void* display_ = nullptr;
  bool planted_ = false;
};

// The environment that puts a program on `server`, or on no display at all
// when there is none.
Environment on_display(const XServer* server);

}  // namespace keldoran::testing
