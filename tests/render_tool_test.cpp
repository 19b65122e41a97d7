/*
 * Runs the built keldoran-render as a child process and checks its exit status, its messages and
 * the PNG it writes. Pictures are judged by decoding the PNG and comparing its palette and indexes
 * with a viewer run on the same landscape inside the test, stopped after a chosen phase. One test
 * uses a stored image instead. Every test works in its own temporary folder, given to the child as
 * its current directory, so relative names in arguments and messages refer to that folder.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/golden_image.hpp"
#include "tests/png_reader.hpp"
#include "tests/test_support.hpp"
#include "picture/png_image.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::ProcessResult;
using testing::TempDir;

const std::string render = KELDORAN_RENDER;
const fs::path data = KELDORAN_TEST_DATA;

// Twelve records whose samples change along both axes: row 1, sample 2 is 11 + 14 = 25. The
// program reports 13 rows for it, one more than the records. The same text goes to the program and
// to the viewer run it is compared with.
std::string small_landscape() {
  std::string text;
  for (int r = 0; r < 12; ++r) {
    std::vector<int> samples;
    for (int k = 0; k < 100; ++k) samples.push_back((r * 11 + k * 7) % 256);
    text += testing::record(samples);
  }
  return text;
}

// The PNG must hold exactly the screen the viewer leaves after `phase`.
void expect_png_shows(const testing::IndexedPng& png, const testing::ViewerRun& run, int scale = 1) {
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_TRUE(png.valid) << png.problem;
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bit_depth, 8);
  ASSERT_EQ(png.width, 320 * scale);
  ASSERT_EQ(png.height, 200 * scale);
  ASSERT_EQ(png.palette.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) {
    // The viewer's colours have 6-bit components and the PNG's have 8, so they are widened before
    // comparing.
    const Rgb6& entry = run.palette[i];
    EXPECT_EQ(png.palette[i], (std::array<std::uint8_t, 3>{widen_component(entry.red), widen_component(entry.green),
                                                          widen_component(entry.blue)}))
        << i;
  }
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      // Each screen pixel must fill a block of scale by scale. At scale 3, picture column 5 shows
      // screen column 5 / 3 = 1. Stopping at the first wrong pixel avoids thousands of messages.
      ASSERT_EQ(png.indexes[static_cast<std::size_t>(y * png.width + x)], run.pixel(x / scale, y / scale))
          << x << "," << y;
    }
  }
}

TEST(KeldoranRender, WritesTheScreenAtTheKeyWaitAsAnIndexedPng) {
  TempDir dir;
  fs::path input = dir.write("land.dat", small_landscape());
  ProcessResult result = testing::run_process({render, "-o", "out.png", input.string()}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  expect_png_shows(testing::read_indexed_png((dir.path() / "out.png").string()),
                   testing::run_viewer_on(small_landscape(), Phase::caption));
  testing::IndexedPng png = testing::read_indexed_png((dir.path() / "out.png").string());
  // Fixed numbers, because the comparison above widens with the program's own widen_component and
  // would not notice a mistake in it.
  EXPECT_EQ(png.palette[34], (std::array<std::uint8_t, 3>{4, 4, 4}));
  EXPECT_EQ(png.palette[255], (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST(KeldoranRender, ScaleAndNoCaptionAndStandardStreams) {
  TempDir dir;
  fs::path input = dir.write("land.dat", small_landscape());
  ProcessResult result =
      testing::run_process({render, "--no-caption", "--scale", "3", "-o", "-", "-"}, dir.path(), input.string());
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // The picture came through standard output; it is saved to a file because the reader takes a
  // path. Any other text on that stream would be part of these bytes.
  fs::path out = dir.write("out.png", result.out);
  // Without the caption the last phase is smoothing, so that is the screen to expect.
  expect_png_shows(testing::read_indexed_png(out.string()), testing::run_viewer_on(small_landscape(), Phase::smoothing), 3);
}

// A closed standard stream is no empty landscape and no place for a PNG.
TEST(KeldoranRender, AClosedStandardStreamIsRefused) {
  TempDir dir;
  dir.write("land.dat", small_landscape());
  struct Case {
    // Run by sh -c, where the argument after the script becomes $0, here the program's path. <&-
    // and >&- close the stream altogether, unlike a redirection from an empty file, and exec makes
    // the program's exit status the shell's.
    const char* shell;
    const char* message;
  } cases[] = {
      {"exec \"$0\" -o out.png - <&-", "keldoran-render: standard input: Bad file descriptor\n"},
      {"exec \"$0\" -o - land.dat >&-", "keldoran-render: standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    ProcessResult result = testing::run_process({"/bin/sh", "-c", c.shell, render}, dir.path());
    EXPECT_EQ(result.exit_status, 1) << c.shell;
    EXPECT_EQ(result.err, c.message) << c.shell;
    EXPECT_FALSE(fs::exists(dir.path() / "out.png")) << c.shell;
  }
}

TEST(KeldoranRender, FindsKeldoranDatInTheCurrentDirectoryAndLeavesItAlone) {
  TempDir dir;
  // No INPUT is given below, so the program must find this file by its default name, keldoran.dat,
  // whatever the case of its letters.
  fs::path input = dir.write("KelDoran.DAT", small_landscape());
  struct stat before {};
  stat(input.c_str(), &before);
  ProcessResult result = testing::run_process({render, "-v", "-o", "out.png"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "keldoran-render: 13 rows, the whole file\n");
  struct stat after {};
  stat(input.c_str(), &after);
  EXPECT_EQ(file_bytes(input), small_landscape());
  // Seconds and nanoseconds are both compared, as a quick rewrite with the same bytes could fall
  // within one second.
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST(KeldoranRender, TellsTheRowLimit) {
  TempDir dir;
  std::string text;
  for (int r = 0; r < 32800; ++r) text += ",,,\r\n";
  fs::path input = dir.write("many.dat", text);
  ProcessResult result = testing::run_process({render, "-v", "-o", "out.png", input.string()}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "keldoran-render: 32767 rows; stopped at the row limit\n");
}

// Ends the expected text of many usage errors, those with exit status 2.
const std::string try_help = "Try 'keldoran-render --help' for more information.\n";

struct FailureCase {
  const char* what;
  std::vector<std::string> arguments;
  // 1 for a run that failed on its files, 2 for a command line that was refused.
  int exit_status;
  // Only the start is compared, so a case may leave out text that follows, such as the system's
  // reason for /dev/full.
  std::string message_start;
};

TEST(KeldoranRender, FailuresSayWhatWentWrong) {
  TempDir dir;
  dir.write("land.dat", small_landscape());
  fs::create_directory(dir.path() / "folder");
  const FailureCase cases[] = {
      {"missing input", {"-o", "x.png", "nothere.dat"}, 1, "keldoran-render: nothere.dat: File not found\n"},
      {"directory as input", {"-o", "x.png", "folder"}, 1, "keldoran-render: folder: Path/File access error (Is a directory)\n"},
      {"no keldoran.dat", {"-o", "x.png"}, 1, "keldoran-render: keldoran.dat: File not found\n"},
      {"unwritable output", {"-o", "folder/none/x.png", "land.dat"}, 1,
       "keldoran-render: folder/none/x.png: No such file or directory\n"},
      {"full disk", {"-o", "/dev/full", "land.dat"}, 1, "keldoran-render: /dev/full: "},
      {"empty output name", {"-o", "", "land.dat"}, 1, "keldoran-render: '': No such file or directory\n"},
      {"scale out of range", {"--scale", "17", "land.dat"}, 2,
       "keldoran-render: invalid argument '17' for '--scale': a whole number from 1 to 16\n" + try_help},
      {"unknown option", {"--sideways", "land.dat"}, 2, "keldoran-render: unrecognized option '--sideways'\n" + try_help},
      {"unknown short option", {"-q", "land.dat"}, 2, "keldoran-render: invalid option -- 'q'\n" + try_help},
      {"missing argument", {"land.dat", "--scale"}, 2,
       "keldoran-render: option '--scale' requires an argument\n" + try_help},
      {"unknown stage", {"--stage", "final", "land.dat"}, 2, "keldoran-render: invalid argument 'final' for '--stage'"},
      {"unknown aspect", {"--aspect", "16:9", "land.dat"}, 2, "keldoran-render: invalid argument '16:9' for '--aspect'"},
      {"compression out of range", {"--compression", "10", "land.dat"}, 2, "keldoran-render: invalid argument '10'"},
      {"two inputs without a folder", {"land.dat", "land.dat"}, 2,
       "keldoran-render: more than one INPUT needs -d DIR, the folder for their PNGs\n" + try_help},
      {"two inputs, one output name", {"-d", "folder", "land.dat", "folder/../land.dat"}, 2,
       "keldoran-render: land.dat and folder/../land.dat would both be written to folder/land.png\n"},
      {"no such output folder", {"-d", "nowhere", "land.dat"}, 1, "keldoran-render: nowhere: No such file or directory\n"},
      {"-- ends the options", {"-o", "x.png", "--", "-land.dat"}, 1, "keldoran-render: -land.dat: File not found\n"},
      {"-o and -d", {"-o", "x.png", "-d", "folder", "land.dat"}, 2, "keldoran-render: -o and -d cannot be given together\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{render};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ProcessResult result = testing::run_process(argv, dir.path());
    EXPECT_EQ(result.exit_status, c.exit_status) << c.what;
    EXPECT_TRUE(result.err.starts_with(c.message_start)) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.what;
  }
  // Several cases name x.png as their output, and none of them may have created it.
  EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
}

TEST(KeldoranRender, HelpAndVersionGoToStandardOutput) {
  TempDir dir;
  for (const char* option : {"--help", "-h", "--version"}) {
    ProcessResult result = testing::run_process({render, option}, dir.path());
    EXPECT_EQ(result.exit_status, 0);
    // The conversion to std::string makes this compare the text; two char pointers would be
    // compared by address.
    EXPECT_TRUE(result.out.starts_with(option == std::string{"--version"} ? "keldoran-render " : "usage: keldoran-render"))
        << option;
  }
}

TEST(KeldoranRender, EveryStageAndCompressionGivesTheScreenAfterThatPhase) {
  TempDir dir;
  fs::path input = dir.write("land.dat", small_landscape());
  struct Case {
    std::vector<std::string> options;
    Phase phase;
  } cases[] = {
      {{"--stage", "graphics"}, Phase::graphics_mode}, {{"--stage", "palette"}, Phase::palette_bands},
      {{"--stage", "landscape"}, Phase::landscape},    {{"--stage", "despeckle"}, Phase::despeckle},
      {{"--stage", "smoothing"}, Phase::smoothing},    {{"--no-caption"}, Phase::smoothing},
      {{"--stage", "caption"}, Phase::caption},        {{"--compression", "0"}, Phase::caption},
      {{"--compression", "9"}, Phase::caption},        {{"--stage", "landscape", "--scale", "2"}, Phase::landscape},
  };
  // The compression cases expect the same screen as the default, since the level may change the
  // file's bytes but not the decoded indexes.
  for (const Case& c : cases) {
    std::vector<std::string> argv{render, "-o", "out.png"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(input.string());
    ProcessResult result = testing::run_process(argv, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    SCOPED_TRACE(c.options.back());
    // The expected scale is read from the last option, so in the table above a case may end in "2"
    // only when that is the value of --scale.
    expect_png_shows(testing::read_indexed_png((dir.path() / "out.png").string()), testing::run_viewer_on(small_landscape(), c.phase),
                     c.options.back() == "2" ? 2 : 1);
  }
}

// Without a display to compare with (the window test does that), at least
// every row of the 4:3 picture is a row of the screen, its indexes unchanged.
TEST(KeldoranRender, TheFourByThreePictureRepeatsRowsAndKeepsIndexes) {
  TempDir dir;
  fs::path input = dir.write("land.dat", small_landscape());
  ASSERT_EQ(testing::run_process({render, "--aspect", "4:3", "-o", "out.png", input.string()}, dir.path()).exit_status, 0);
  testing::IndexedPng png = testing::read_indexed_png((dir.path() / "out.png").string());
  ASSERT_TRUE(png.valid) << png.problem;
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 240);
  testing::ViewerRun run = testing::run_viewer_on(small_landscape(), Phase::caption);
  // For each picture row, the first screen row with the same 320 indexes, or -1 if there is none.
  // The 240 rows come from 200, so some must repeat. Identical screen rows would all be found as
  // the first of them, so this shows that no row was blended or invented, not that the order is
  // right.
  std::vector<int> shown_rows;
  for (int y = 0; y < 240; ++y) {
    int source = -1;
    for (int candidate = 0; candidate < 200 && source < 0; ++candidate) {
      bool same = true;
      for (int x = 0; x < 320 && same; ++x) same = png.indexes[static_cast<std::size_t>(y * 320 + x)] == run.pixel(x, candidate);
      if (same) source = candidate;
    }
    shown_rows.push_back(source);
  }
  EXPECT_EQ(std::count(shown_rows.begin(), shown_rows.end(), -1), 0) << "a picture row that is no screen row";
}

// A committed landscape and the image the viewer must show for it.
TEST(KeldoranRender, GoldenLandscapeMatchesItsExpectedImage) {
  TempDir dir;
  // The other picture tests compare with a viewer run in the test itself, which would move along
  // with a change common to both. The stored image does not.
  ProcessResult result =
      testing::run_process({render, "-o", (dir.path() / "out.png").string(), (data / "golden.dat").string()}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(testing::matches_golden("golden", dir.path() / "out.png"));
}

}  // namespace
}  // namespace keldoran
