#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <regex>
#include <thread>

#include "tests/png_reader.hpp"
#include "tests/test_support.hpp"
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
using testing::expected_colours;

const std::string keldoran_program = KELDORAN_PROGRAM;
const std::string render = KELDORAN_RENDER;
const fs::path sample = KELDORAN_SAMPLE;

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "Xvfb could not be started";
  }

  // Waits until the window's screen passes `test`; false if it never does.
  bool window_shows_when(const std::function<bool(const Colours&)>& test, std::chrono::milliseconds limit = 10s) {
    return testing::screen_shows_when(server_, test, 0, limit);
  }

  bool window_shows(const Colours& expected) {
    return window_shows_when([&](const Colours& shown) { return shown == expected; });
  }

  void write_sample(const TempDir& dir) { fs::copy_file(sample, dir.path() / "keldoran.dat"); }

  // Ten rows of white (index 200 is in the white band) through a pipe, then
  // nothing yet: they show while the program waits for the rest.
  void expect_rows_while_arriving() {
    TempDir dir;
    int writer = testing::make_landscape_pipe(dir.path());
    ASSERT_GE(writer, 0);
    ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::file);
    std::string rows;
    for (int r = 0; r < 10; ++r) rows += testing::record(testing::same_samples(200));
    ASSERT_EQ(write(writer, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    EXPECT_TRUE(window_shows_when(
        [](const Colours& screen) {
          return screen[9 * 320 + 150] == std::array<std::uint8_t, 3>{255, 255, 255} &&
                 screen[10 * 320 + 150] == std::array<std::uint8_t, 3>{0, 0, 0};
        },
        5s));
    EXPECT_TRUE(run.running());
    close(writer);
    EXPECT_EQ(testing::press_until_exit(run, server_, "space"), 0);
  }

  XServer server_;
};

TEST_F(Window, ShowsTheFilteredLandscapeWithItsCaptionUntilAKey) {
  TempDir dir;
  write_sample(dir);
  auto expected = expected_colours(dir.path());
  ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::terminal);
  EXPECT_TRUE(window_shows(expected)) << run.errors();
  EXPECT_TRUE(run.running());
  EXPECT_EQ(testing::press_until_exit(run, server_, "space"), 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.errors(), "");
}

TEST_F(Window, EveryKeyEndsTheWaitAndSoDoSignalsAndTheCloseButton) {
  struct Ending {
    const char* what;
    std::function<void(ProgramRun&)> end;
  };
  const Ending endings[] = {
      {"a modifier alone", [&](ProgramRun& run) { testing::press_until_exit(run, server_, "Shift_L"); }},
      {"the close button",
       [&](ProgramRun& run) {
         for (int i = 0; i < 100 && run.running(); ++i) {
           testing::request_close(server_);
           run.wait(100ms);
         }
       }},
      {"Ctrl-C during the wait",
       [&](ProgramRun& run) {
         for (int i = 0; i < 100 && run.running(); ++i) {
           run.send_signal(SIGINT);
           run.wait(100ms);
         }
       }},
      {"SIGTERM", [&](ProgramRun& run) { run.send_signal(SIGTERM); }},
      {"SIGQUIT", [&](ProgramRun& run) { run.send_signal(SIGQUIT); }},
  };
  for (const auto& ending : endings) {
    TempDir dir;
    write_sample(dir);
    auto expected = expected_colours(dir.path(), false);
    ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::file);
    ASSERT_TRUE(window_shows(expected)) << ending.what;
    ending.end(run);
    EXPECT_EQ(run.wait(5s), 0) << ending.what;
  }
}

// Each start makes its own connection while the probe's is still open: a
// server that resets when its last client leaves never resets under the
// program.
TEST_F(Window, TheProbeIsNeverTheServersLastClient) {
  TempDir dir;
  write_sample(dir);
  auto expected = expected_colours(dir.path());
  for (int start = 0; start < 3; ++start) {
    testing::XConnectionWatch watch(server_);
    ASSERT_TRUE(watch.running());
    testing::Environment environment;
    environment.set.emplace_back("DISPLAY", watch.display());
    environment.unset.emplace_back("WAYLAND_DISPLAY");
    ProgramRun run({keldoran_program}, dir.path(), environment, Output::terminal);
    EXPECT_TRUE(window_shows(expected)) << start << ": " << run.errors();
    watch.stop_watching();
    EXPECT_GE(watch.connections(), 2) << start;
    EXPECT_FALSE(watch.emptied()) << start << ": the server was left without a client of the program's";
    EXPECT_EQ(testing::press_until_exit(run, server_, "space"), 0) << start;
    EXPECT_EQ(run.errors(), "") << start;
  }
}

// On a server as users start it, which resets when its last client leaves,
// the program starting alone gets its window every time.
TEST(ResettingServer, TheProgramStartingAloneGetsItsWindow) {
  TempDir dir;
  fs::copy_file(sample, dir.path() / "keldoran.dat");
  Colours expected;
  for (int start = 0; start < 5; ++start) {
    // A fresh server each time: nothing of the test's has come and gone.
    XServer server(XServer::ResetsWhenEmpty{});
    if (!server.running()) GTEST_SKIP() << "Xvfb could not be started";
    ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server), Output::file);
    // The caption reaches standard output once the window is up.
    ASSERT_TRUE(testing::wait_for_output(run, "key!\r\n")) << start << ": " << run.errors();
    if (expected.empty()) expected = expected_colours(dir.path(), false);
    EXPECT_TRUE(testing::screen_shows_when(server, [&](const Colours& shown) { return shown == expected; }))
        << start;
    EXPECT_EQ(testing::press_until_exit(run, server, "space"), 0) << start;
    EXPECT_EQ(run.errors(), "") << start;
  }
}

// Another client destroying the window during the key wait ends it as a
// lost display does: through the end steps, with one line.
TEST_F(Window, TheWindowDestroyedByAnotherClientEndsTheWait) {
  TempDir dir;
  write_sample(dir);
  auto expected = expected_colours(dir.path(), false);
  for (int attempt = 0; attempt < 3; ++attempt) {
    ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::file);
    ASSERT_TRUE(window_shows(expected)) << attempt << ": " << run.errors();
    ASSERT_TRUE(testing::destroy_window(server_)) << attempt;
    EXPECT_EQ(run.wait(5s), 0) << attempt;
    EXPECT_EQ(run.errors(), "keldoran: lost the window on display \"" + server_.display() + "\"\n") << attempt;
  }
}

// A window manager that has exited leaves the root naming its check window:
// no window manager runs, and asking the dead window is no error that ends
// the program.
TEST_F(Window, AStaleWindowManagerCheckIsNoWindowManager) {
  testing::StaleWindowManagerCheck stale(server_);
  ASSERT_TRUE(stale.planted());
  TempDir dir;
  write_sample(dir);
  auto expected = expected_colours(dir.path(), false);
  ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::file);
  EXPECT_TRUE(window_shows(expected)) << run.errors();
  EXPECT_EQ(testing::press_until_exit(run, server_, "space"), 0);
  EXPECT_EQ(run.errors(), "");
}

TEST_F(Window, KeysAndCtrlCDuringTheLoadDoNotEndTheProgram) {
  TempDir dir;
  int writer = testing::make_landscape_pipe(dir.path());
  ASSERT_GE(writer, 0);
  std::string landscape;
  for (int r = 0; r < 40; ++r) landscape += testing::record(testing::same_samples(80));
  ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::file);
  ASSERT_EQ(write(writer, landscape.data(), landscape.size() / 2), static_cast<ssize_t>(landscape.size() / 2));
  // The first rows on screen: the load is under way, in a window that takes keys.
  ASSERT_TRUE(window_shows_when([](const Colours& screen) { return screen[150] != std::array<std::uint8_t, 3>{0, 0, 0}; }))
      << run.errors();
  testing::press_key(server_, "space");
  run.send_signal(SIGINT);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(run.running()) << run.errors();
  std::string rest = landscape.substr(landscape.size() / 2);
  ASSERT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(writer);
  // The caption shows, and the key pressed during the load was not taken.
  ASSERT_TRUE(testing::wait_for_output(run, "  key!\r\n")) << run.errors();
  EXPECT_FALSE(run.wait(700ms).has_value()) << run.errors();
  EXPECT_EQ(testing::press_until_exit(run, server_, "a"), 0) << run.errors();
}

TEST_F(Window, RowsShowWhileTheLandscapeIsStillArriving) { expect_rows_while_arriving(); }

TEST_F(Window, RedirectedOutputGetsTheCaptionAndTheMarginStaysBlack) {
  TempDir dir;
  write_sample(dir);
  auto expected = expected_colours(dir.path(), false);
  ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::file);
  EXPECT_TRUE(window_shows(expected));
  EXPECT_FALSE(run.wait(500ms).has_value());
  EXPECT_EQ(run.output(), testing::redirected_caption);
  EXPECT_EQ(testing::press_until_exit(run, server_, "space"), 0);
}

const std::regex file_not_found_report = testing::report_of("File not found");

// The address is the same on every run, wherever the program is loaded.
TEST_F(Window, MissingLandscapeIsReportedWithoutAPromptWhenOutputIsAFile) {
  TempDir dir;
  std::string reports[2];
  for (std::string& report : reports) {
    ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::file);
    EXPECT_EQ(run.wait(10s), 0);
    report = run.output();
    EXPECT_TRUE(std::regex_match(report, file_not_found_report)) << report;
  }
  EXPECT_EQ(reports[0], reports[1]);
}

TEST_F(Window, KeyPromptOnATerminalTakesOneKeyAndRestoresTheTerminal) {
  TempDir dir;
  ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::terminal);
  struct termios before {};
  tcgetattr(run.terminal_slave(), &before);
  testing::wait_for_output(run, "Hit any key to return to system");
  std::string shown = run.output();
  EXPECT_NE(shown.find("File not found in line 0 of module KELDORAN at address "), std::string::npos) << shown;
  ASSERT_NE(shown.find("Hit any key to return to system"), std::string::npos) << shown;
  EXPECT_FALSE(run.wait(400ms).has_value());
  // The window shows the report too, in white at the text cursor.
  auto shot = testing::take_screenshot(server_);
  ASSERT_TRUE(shot.has_value());
  auto screen = testing::screen_in(*shot);
  int white = 0;
  for (int y = 8; y < 32; ++y) {
    for (int x = 0; x < 320; ++x) white += screen[static_cast<std::size_t>(y * 320 + x)] == std::array<std::uint8_t, 3>{255, 255, 255};
  }
  EXPECT_GT(white, 100);
  for (int i = 0; i < 50 && run.running(); ++i) {
    ASSERT_EQ(write(run.terminal_master(), "x", 1), 1);
    run.wait(100ms);
  }
  EXPECT_EQ(run.wait(5s), 0);
  struct termios after {};
  tcgetattr(run.terminal_slave(), &after);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_cc[VMIN], after.c_cc[VMIN]);
}

TEST(NoDisplay, ReportsIllegalFunctionCallAtOnceNamingWhatWasTried) {
  auto without_display_but = [](const char* name, const char* value) {
    testing::Environment environment = testing::on_display(nullptr);
    std::erase(environment.unset, name);
    environment.set.emplace_back(name, value);
    return environment;
  };
  const std::string none = "keldoran: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
  const std::pair<testing::Environment, std::string> cases[] = {
      {testing::on_display(nullptr), none},
      // Drivers that need no screen would wait for a key nobody can press.
      {without_display_but("SDL_VIDEODRIVER", "dummy"), none},
      {without_display_but("SDL_VIDEODRIVER", "offscreen"), none},
      {without_display_but("SDL_VIDEODRIVER", "evdev"), none},
      {without_display_but("DISPLAY", ":4091"), "keldoran: cannot open display \":4091\"\n"},
      {without_display_but("DISPLAY", ":4091\x1b[2J"), "keldoran: cannot open display \":4091\\033[2J\"\n"},
  };
  for (const auto& [environment, error] : cases) {
    TempDir dir;
    dir.write("keldoran.dat", "");
    auto started = std::chrono::steady_clock::now();
    ProgramRun run({keldoran_program}, dir.path(), environment, Output::file);
    EXPECT_EQ(run.wait(2s), 0) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << error;
    EXPECT_TRUE(std::regex_match(run.output(), testing::report_of("Illegal function call"))) << run.output();
    EXPECT_EQ(run.errors(), error);
  }
}

TEST(NoDisplay, HelpAndVersionAnswerWithoutAWindow) {
  TempDir dir;
  for (const char* option : {"--help", "--version"}) {
    testing::ProcessResult result = testing::run_process({keldoran_program, option}, dir.path(), "", testing::on_display(nullptr));
    EXPECT_EQ(result.exit_status, 0) << option;
    EXPECT_EQ(result.err, "") << option;
    // Without a display the viewer would have reported instead.
    EXPECT_EQ(result.out.find("Illegal function call"), std::string::npos) << option;
    EXPECT_NE(result.out.find(std::string(option) == "--help" ? "keldoran.dat" : "keldoran 0."), std::string::npos)
        << result.out;
  }
}

}  // namespace
}  // namespace keldoran

namespace keldoran {
namespace {

// At a whole scale the window shows the 4:3 picture keldoran-render writes,
// row for row: the same rows repeated, the same colours.
void expect_the_rendered_picture_row_for_row(const XServer& server) {
  TempDir dir;
  fs::copy_file(sample, dir.path() / "keldoran.dat");
  constexpr int scale = 4;  // the largest whole scale of 320x240 on the server's screen
  fs::path picture = dir.path() / "monitor.png";
  ASSERT_EQ(testing::run_process({render, "--aspect", "4:3", "--scale", std::to_string(scale), "-o", picture.string(),
                                  "keldoran.dat"},
                                 dir.path())
                .exit_status,
            0);
  testing::IndexedPng png = testing::read_indexed_png(picture.string());
  ASSERT_TRUE(png.valid) << png.problem;
  ASSERT_EQ(png.width, 320 * scale);
  ASSERT_EQ(png.height, 240 * scale);
  ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server), Output::terminal);
  int first_wrong_row = testing::first_row_unlike(server, png, 10s, 50ms);
  EXPECT_EQ(first_wrong_row, -1) << "the window's picture differs from row " << first_wrong_row;
  EXPECT_EQ(testing::press_until_exit(run, server, "space"), 0);
}

TEST_F(Window, TheFourByThreePictureIsTheWindowRowForRow) { expect_the_rendered_picture_row_for_row(server_); }

// Without RENDER the server cannot widen the picture itself, and SDL's
// renderer draws it: the same picture.
TEST(ServerWithoutRender, TheFourByThreePictureIsTheWindowRowForRow) {
  XServer server{XServer::WithoutRender{}};
  if (!server.running()) GTEST_SKIP() << "Xvfb could not be started";
  expect_the_rendered_picture_row_for_row(server);
}

// Under a window manager the window is mapped without waiting for its
// answer; the frame must still reach the screen, from a whole file and
// while rows arrive, and keys must still reach the window.
class UnderAWindowManager : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    if (IsSkipped()) return;
    if (access(openbox.c_str(), X_OK) != 0) GTEST_SKIP() << "openbox is needed";
    // openbox runs its start-up command once it manages windows.
    const fs::path ready = manager_dir_.path() / "ready";
    manager_.emplace(std::vector<std::string>{openbox, "--startup", "/usr/bin/touch " + ready.string()},
                     manager_dir_.path(), testing::on_display(&server_), Output::file);
    for (int i = 0; i < 400 && !fs::exists(ready); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(ready)) << "openbox did not start";
  }

  const std::string openbox = "/usr/bin/openbox";
  TempDir manager_dir_;
  std::optional<ProgramRun> manager_;
};

TEST_F(UnderAWindowManager, TheWholeFileShowsAndAKeyEndsTheRun) {
  TempDir dir;
  write_sample(dir);
  auto expected = expected_colours(dir.path(), false);
  ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), Output::file);
  EXPECT_TRUE(window_shows(expected));
  EXPECT_EQ(testing::press_until_exit(run, server_, "space"), 0);
}

TEST_F(UnderAWindowManager, RowsShowWhileTheLandscapeIsStillArriving) { expect_rows_while_arriving(); }

}  // namespace
}  // namespace keldoran
