// The window on every kind of desktop, and every way a desktop session can
// end under it: the end steps always run and the exit status is 0.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "tests/test_support.hpp"
#include "tests/wayland_server.hpp"
#include "tests/x_server.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgramRun;
using testing::TempDir;
using testing::XServer;
using Output = ProgramRun::Output;
using testing::Colours;

const std::string keldoran_program = KELDORAN_PROGRAM;
const fs::path sample = KELDORAN_SAMPLE;

const std::regex illegal_function_call_report = testing::report_of("Illegal function call");

// The sample landscape in a folder of its own, and the colours its window
// must show: keldoran-render's PNG (without the caption: output goes to a
// file) through its palette.
struct Sample {
  // The copy has to be in place before the colours are worked out from the same folder. EXPECT is
  // used because Google Test's ASSERT macros return from the function, which a constructor does
  // not allow.
  Sample() {
    fs::copy_file(sample, dir.path() / "keldoran.dat");
    colours = testing::expected_colours(dir.path(), false);
    EXPECT_FALSE(colours.empty());
  }
  TempDir dir;
  Colours colours;
};

// Waits until the server's screen shows `expected` at the largest 4:3 scale,
// centred; false if it never does.
bool shows(const XServer& server, const Colours& expected, int screen = 0, std::chrono::milliseconds limit = 10s) {
  return testing::screen_shows_when(server, [&](const Colours& shown) { return shown == expected; }, screen, limit);
}

// Waits until the middle of the picture is no longer black.
bool picture_shown(const XServer& server) {
  // Looks up to 200 times, 50 ms apart, so it gives up after about ten seconds. A failed
  // screenshot counts as not shown yet. The pixel looked at is column 200 of row 100 in the 320 by
  // 200 picture.
  for (int i = 0; i < 200; ++i) {
    auto shot = testing::take_screenshot(server);
    if (shot && testing::screen_in(*shot)[100 * 320 + 200] != std::array<std::uint8_t, 3>{0, 0, 0}) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Compares the local flags, the input flags and the minimum read count, which decide how typed
// keys reach a reader. Other terminal settings are not looked at.
bool terminal_modes_equal(const struct termios& a, const struct termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN];
}

TEST(Wayland, WestonShowsThePictureAndItsKeyboardEndsTheRun) {
  XServer host;
  testing::WaylandServer weston(host);
  if (!weston.running()) GTEST_SKIP() << "Weston could not be started";
  Sample landscape;
  ProgramRun run({keldoran_program}, landscape.dir.path(), weston.client_environment(), Output::file);
  // Weston's output fills the X server's screen, so a screenshot of it is
  // the compositor's picture.
  EXPECT_TRUE(shows(host, landscape.colours));
  EXPECT_TRUE(run.running());
  EXPECT_EQ(testing::press_until_exit(run, host, "space"), 0);
  EXPECT_EQ(run.errors(), "");
}

TEST(Wayland, CompositorWithoutAKeyboardIsAScreenWithoutTheMode) {
  testing::WaylandServer weston{testing::WaylandServer::Headless{}};
  if (!weston.running()) GTEST_SKIP() << "Weston could not be started";
  Sample landscape;
  ProgramRun run({keldoran_program}, landscape.dir.path(), weston.client_environment(), Output::file);
  // A screen that cannot be used still ends with status 0: the report goes to standard output and
  // the reason to standard error, so the two are checked apart.
  EXPECT_EQ(run.wait(10s), 0);
  EXPECT_TRUE(std::regex_match(run.output(), illegal_function_call_report)) << run.output();
  EXPECT_EQ(run.errors(), "keldoran: Wayland display \"keldoran-test\" offers no keyboard\n");
}

TEST(Wayland, CompositorGoneDuringTheWaitEndsIt) {
  XServer host;
  testing::WaylandServer weston(host);
  if (!weston.running()) GTEST_SKIP() << "Weston could not be started";
  Sample landscape;
  ProgramRun run({keldoran_program}, landscape.dir.path(), weston.client_environment(), Output::file);
  ASSERT_TRUE(shows(host, landscape.colours));
  // Killed only after the picture has been seen, so the run is past its start and the loss falls
  // in the time it stays open.
  weston.kill_now();
  EXPECT_EQ(run.wait(5s), 0);
}

TEST(XDisplay, LostServerOrWindowEndsTheWaitAndRestoresTheTerminal) {
  struct Loss {
    const char* what;
    std::function<void(XServer&)> lose;
  };
  const Loss losses[] = {
      {"the X server dies", [](XServer& server) { server.kill_now(); }},
      {"the window is destroyed (xkill)",
       [](XServer& server) {
         // xdotool prints one window id per line; the text up to the first line feed is the id
         // handed to xkill.
         testing::ProcessResult found = testing::run_x_client(server, {"/usr/bin/xdotool", "search", "--name", "KELDORAN"});
         std::string id = found.out.substr(0, found.out.find('\n'));
         testing::run_x_client(server, {"/usr/bin/xkill", "-id", id});
       }},
  };
  for (const auto& loss : losses) {
    XServer server;
    if (!server.running()) GTEST_SKIP() << "Xvfb could not be started";
    Sample landscape;
    ProgramRun run({keldoran_program}, landscape.dir.path(), testing::on_display(&server), Output::terminal);
    struct termios before {};
    tcgetattr(run.terminal_slave(), &before);
    ASSERT_TRUE(picture_shown(server)) << loss.what;
    // Leaves the run time to go on from showing the picture to waiting for a key before the loss
    // strikes.
    std::this_thread::sleep_for(300ms);
    loss.lose(server);
    EXPECT_EQ(run.wait(5s), 0) << loss.what;
    struct termios after {};
    tcgetattr(run.terminal_slave(), &after);
    EXPECT_TRUE(terminal_modes_equal(before, after)) << loss.what;
    EXPECT_EQ(run.errors(), "keldoran: lost the connection to display \"" + server.display() + "\"\n") << loss.what;
  }
}

TEST(XDisplay, NewDesktopSizeRefitsThePictureWithoutAWindowManager) {
  XServer host;
  // The nested server can be given a new size with xrandr while the run is connected to it; the
  // host server only carries its window.
  XServer nested{XServer::NestedIn{host}};
  if (!nested.running()) GTEST_SKIP() << "Xephyr could not be started";
  Sample landscape;
  ProgramRun run({keldoran_program}, landscape.dir.path(), testing::on_display(&nested), Output::file);
  ASSERT_TRUE(shows(nested, landscape.colours));
  for (const char* size : {"1024x768", "1600x1200"}) {
    ASSERT_EQ(testing::run_x_client(nested, {"/usr/bin/xrandr", "-s", size}).exit_status, 0) << size;
    std::string now;
    // Reads the size back from screenshots, up to 100 times 50 ms apart, so the picture is judged
    // only once the server really has the new size.
    for (int i = 0; i < 100 && now != size; ++i) {
      auto shot = testing::take_screenshot(nested);
      if (shot) now = std::to_string(shot->width) + "x" + std::to_string(shot->height);
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(now, size);
    EXPECT_TRUE(shows(nested, landscape.colours)) << size;
  }
  EXPECT_EQ(testing::press_until_exit(run, nested, "space"), 0);
}

TEST(XDisplay, TheScreenNamedInDisplayIsUsed) {
  XServer server{XServer::TwoScreens{}};
  if (!server.running()) GTEST_SKIP() << "Xvfb could not be started";
  Sample landscape;
  testing::Environment on_second = testing::on_display(&server);
  // Relies on the first variable in the list being the display name: a value such as ":5" becomes
  // ":5.1", which in X naming is the second screen of that server.
  on_second.set.front().second += ".1";
  ProgramRun run({keldoran_program}, landscape.dir.path(), on_second, Output::file);
  // The 1 selects the second screen for the comparison; a window opened on screen 0 would leave
  // this one without the picture and the wait would run out.
  EXPECT_TRUE(shows(server, landscape.colours, 1));
  EXPECT_EQ(testing::press_until_exit(run, server, "space"), 0);
}

}  // namespace
}  // namespace keldoran
