#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace keldoran::testing {

// An Xvfb of the test's own, with no window manager. -displayfd picks a
// free display, so tests can run side by side.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

  static constexpr int width = 1280;
  static constexpr int height = 1024;

 private:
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
std::optional<Screenshot> take_screenshot(const XServer& server);

// The 320x200 screen as the window shows it: the centre of each scaled pixel
// of the largest whole-scale 4:3 picture, centred.
std::vector<std::array<std::uint8_t, 3>> screen_in(const Screenshot& shot);

// A key press through XTEST, as a user's keyboard gives it.
void press_key(const XServer& server, const std::string& key);

// Asks the KELDORAN window to close, as a window manager's close button does.
bool request_close(const XServer& server);

// The keldoran program, started in `directory` on `server` (or on no display).
class ProgramRun {
 public:
  enum class Output { file, terminal };
  ProgramRun(const std::string& program, const std::filesystem::path& directory, const XServer* server,
             Output output);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool running();
  // The exit status once it has exited within the time; nullopt otherwise.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void send_signal(int number);
  // Sends the key every 100 ms until the program exits or the time is up.
  std::optional<int> press_until_exit(const XServer& server, const std::string& key,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10));
  // What reached standard output so far (the file, or the terminal).
  std::string output();
  std::string errors() const;
  // The terminal the program runs on, for Output::terminal.
  int terminal_master() const { return master_; }
  int terminal_slave() const { return slave_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int master_ = -1;
  int slave_ = -1;
  std::string terminal_text_;
};

// Makes `directory`/keldoran.dat a pipe and gives its writing end, open for
// reading too so the program's open never waits for a writer. A landscape fed
// through it keeps the program loading for as long as a test likes.
int make_landscape_pipe(const std::filesystem::path& directory);

// Waits until the program's output holds `text`; false if it never does.
bool wait_for_output(ProgramRun& run, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace keldoran::testing
