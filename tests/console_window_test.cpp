// Where the caption, the report and the key prompt go for each way the
// viewer can be started: from a terminal, redirected from one, or by a
// launcher with no terminal at all.

#include <gtest/gtest.h>

#include <regex>

#include "tests/test_support.hpp"
#include "tests/x_server.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Colours;
using testing::ProgramRun;
using testing::TempDir;
using testing::XServer;
using Output = ProgramRun::Output;

const std::string keldoran_program = KELDORAN_PROGRAM;
const fs::path sample = KELDORAN_SAMPLE;

const std::regex report_alone = testing::report_of("File not found");
// A terminal shows each line feed as a carriage return and a line feed.
const std::regex report_and_prompt{
    "\r+\nFile not found in line 0 of module KELDORAN at address [0-9A-F]{4}:[0-9A-F]{4}\r+\n"
    "\r+\nHit any key to return to system(\r+\n)?"};

struct ConsoleCase {
  const char* what;
  Output output;
  // The caption and the report with its prompt are drawn in the window.
  bool window_shows_them;
  // What standard output receives: the caption, and the report with or
  // without its prompt.
  std::string caption_out;
  const std::regex* report_out;
};

const ConsoleCase console_cases[] = {
    {"a terminal", Output::terminal, true, "", &report_and_prompt},
    {"a file, from a terminal", Output::file_from_terminal, false, testing::redirected_caption, &report_alone},
    {"a pipe, from a terminal", Output::pipe_from_terminal, false, testing::redirected_caption, &report_alone},
    {"the null device, no terminal", Output::null_without_terminal, true, "", nullptr},
    {"a socket, no terminal", Output::socket_without_terminal, true, "", &report_and_prompt},
};

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "Xvfb could not be started";
  }
  XServer server_;
};

TEST_F(Console, TheCaptionGoesWhereSomeoneReadsIt) {
  for (const ConsoleCase& c : console_cases) {
    TempDir dir;
    fs::copy_file(sample, dir.path() / "keldoran.dat");
    Colours expected = testing::expected_colours(dir.path(), c.window_shows_them);
    ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), c.output);
    EXPECT_TRUE(testing::screen_shows_when(server_, [&](const Colours& shown) { return shown == expected; }))
        << c.what << ": " << run.errors();
    // The picture is shown before the caption is written out.
    if (!c.caption_out.empty()) {
      EXPECT_TRUE(testing::wait_for_output(run, c.caption_out)) << c.what;
    }
    EXPECT_FALSE(run.wait(300ms).has_value()) << c.what;
    EXPECT_EQ(run.output(), c.caption_out) << c.what;
    EXPECT_EQ(testing::press_until_exit(run, server_, "space"), 0) << c.what << ": " << run.errors();
  }
}

// White pixels in text rows 2..4, where the report and the prompt stand.
int white_in_report_rows(const Colours& screen) {
  int white = 0;
  for (int y = 8; y < 32; ++y) {
    for (int x = 0; x < 320; ++x) white += screen[static_cast<std::size_t>(y * 320 + x)] == std::array<std::uint8_t, 3>{255, 255, 255};
  }
  return white;
}

TEST_F(Console, TheReportIsSeenAndThePromptWaitsForAKeyOnlyOnAConsole) {
  for (const ConsoleCase& c : console_cases) {
    TempDir dir;
    ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server_), c.output);
    if (!c.window_shows_them) {
      EXPECT_EQ(run.wait(10s), 0) << c.what << ": " << run.errors();
      std::string out = run.output();
      EXPECT_TRUE(std::regex_match(out, *c.report_out)) << c.what << ": " << out;
      continue;
    }
    // The report and the prompt: four text rows' worth of white at least.
    EXPECT_TRUE(testing::screen_shows_when(server_, [](const Colours& shown) { return white_in_report_rows(shown) > 400; }))
        << c.what << ": " << run.errors();
    EXPECT_FALSE(run.wait(700ms).has_value()) << c.what << ": the prompt did not wait";
    EXPECT_EQ(testing::press_until_exit(run, server_, "space"), 0) << c.what << ": " << run.errors();
    std::string out = run.output();
    if (c.report_out != nullptr) {
      EXPECT_TRUE(std::regex_match(out, *c.report_out)) << c.what << ": " << out;
    }
  }
}

// With no window to be the console, nothing could answer a prompt.
TEST(ConsoleWithoutAWindow, LauncherRunWithNoDisplayReportsAndEndsAtOnce) {
  TempDir dir;
  ProgramRun run({keldoran_program}, dir.path(), testing::on_display(nullptr), Output::socket_without_terminal);
  EXPECT_EQ(run.wait(5s), 0);
  EXPECT_TRUE(std::regex_match(run.output(), testing::report_of("Illegal function call"))) << run.output();
}

}  // namespace
}  // namespace keldoran
