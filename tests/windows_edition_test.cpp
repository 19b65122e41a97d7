// The Windows programs, run under Wine on an X server of the test's own,
// against the programs built for this machine: the same pictures, the same
// lines, the same screen, the same report.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/png_reader.hpp"
#include "tests/process.hpp"
#include "tests/test_support.hpp"
#include "tests/x_server.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Environment;
using testing::file_bytes;
using testing::ProgramRun;
using testing::TempDir;
using testing::XServer;
using Output = ProgramRun::Output;

// These paths come from macros the build has to define. The folder is a path because program names
// are joined to it; the other two are strings because they go straight into argument lists.
const fs::path windows_folder = KELDORAN_WINDOWS_FOLDER;
const std::string render = KELDORAN_RENDER;
const std::string viewer = KELDORAN_PROGRAM;

// Without a server the program gets no display, which is enough for the command-line tools. The
// default prefix is the shared, prepared one; tests that open windows pass a copy of their own.
Environment under_wine(const XServer* server, const fs::path& prefix = KELDORAN_WINE_PREFIX) {
  Environment environment = testing::on_display(server);
  environment.set.push_back({"WINEPREFIX", prefix.string()});
  // Wine's own debug messages would otherwise land on standard error, which the tests compare with
  // the native build's word for word.
  environment.set.push_back({"WINEDEBUG", "-all"});
  // Wine hands the programs the names it reads in the locale's encoding.
  environment.set.push_back({"LC_ALL", "C.UTF-8"});
  return environment;
}

// Wine is the program that gets started, the .exe is its first argument, and the tool's arguments
// follow. The result can therefore be extended at its end exactly like a native command line,
// which render_with and the run_in lambdas rely on.
std::vector<std::string> windows_program(const std::string& name, std::vector<std::string> arguments) {
  std::vector<std::string> argv{KELDORAN_WINE, (windows_folder / name).string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

const std::string sample = file_bytes(KELDORAN_SAMPLE);
const std::string golden = file_bytes(fs::path(KELDORAN_TEST_DATA) / "golden.dat");

// Works on its own copy, so the shared sample stays as it was read. The index is not checked: `at`
// has to lie inside the bytes.
std::string with_byte_at(std::string bytes, std::size_t at, char byte) {
  bytes[at] = byte;
  return bytes;
}

// An aggregate whose later members have defaults: a case giving just a description and bytes is
// written as case.dat and rendered with "-o OUT case.dat". A case that sets a later member has to
// spell out the ones before it.
struct RenderCase {
  const char* what;
  // The landscape's bytes; written under `name` in the run's folder.
  std::string bytes;
  // Has to match the name in `arguments`, unless the case is about finding the file: KELDORAN.DAT
  // goes with arguments that name no landscape, so the tool has to look for its usual one.
  const char* name = "case.dat";
  // keldoran-render's arguments after -v; "OUT" is where the picture goes.
  std::vector<std::string> arguments = {"-o", "OUT", "case.dat"};
  // Fed to standard input instead of the null device.
  bool bytes_on_standard_input = false;
};

std::vector<RenderCase> render_cases() {
  // Offset of the first record's carriage return. Adding 2 keeps that record with its whole line
  // break; adding 1 hits the line feed, and overwriting that leaves the carriage return alone. The
  // sample has to contain a CR LF pair for either to hold.
  std::size_t first_break = sample.find("\r\n");
  return {
      {"the golden file", golden},
      {"the sample", sample},
      {"the sample at 4:3, scaled", sample, "case.dat", {"--aspect", "4:3", "--scale", "3", "-o", "OUT", "case.dat"}},
      {"the sample before its smoothing", sample, "case.dat", {"--stage", "despeckle", "-o", "OUT", "case.dat"}},
      {"the sample found by its name in another case", sample, "KELDORAN.DAT", {"-o", "OUT"}},
      {"the sample on standard input", sample, "case.dat", {"-o", "OUT", "-"}, true},
      {"the sample written to standard output", sample, "case.dat", {"case.dat"}},
      {"an empty file", ""},
      {"line breaks only", "\r\n\r\n\r\n"},
      {"cut short inside a record", sample.substr(0, sample.size() / 3 + 7)},
      {"cut short after a whole record", sample.substr(0, first_break + 2)},
      {"a letter that is no digit", with_byte_at(sample, 40, 'G')},
      {"a NUL byte", with_byte_at(sample, 300, '\0')},
      // A text-mode read on Windows would stop at byte 26.
      {"an end-of-file byte", with_byte_at(sample, 500, '\x1a')},
      {"a lone carriage return", with_byte_at(sample, first_break + 1, 'x')},
      {"bytes above 127", with_byte_at(with_byte_at(sample, 1000, '\xff'), 1001, '\x80')},
      {"a field far too long", std::string(70000, '7') + "\r\n"},
      {"no line break at the end", sample.substr(0, sample.size() - 2)},
  };
}

// What one run left behind, in a form that can be compared between builds. The picture is the
// PNG's bytes, whether they came from a file or from standard output.
struct Outcome {
  int exit_status = -1;
  std::string errors;
  std::string picture;
};

// Runs one case in a fresh folder, so neither build can see or reuse what the other wrote.
// `program` may be several words long, as it is under Wine; "-v" and the case's arguments go after
// it, with "OUT" replaced by `output`.
Outcome render_with(const std::vector<std::string>& program, const RenderCase& c, const std::string& output,
                    const Environment& environment) {
  TempDir dir;
  fs::path landscape = dir.write(c.name, c.bytes);
  std::vector<std::string> argv = program;
  argv.push_back("-v");
  for (const std::string& argument : c.arguments) argv.push_back(argument == "OUT" ? output : argument);
  testing::ProcessResult result =
      testing::run_process(argv, dir.path(), c.bytes_on_standard_input ? landscape.string() : "", environment);
  // A case that never mentions "OUT" sends its picture to standard output, so that is where the
  // picture is taken from. In the other cases standard output is not looked at.
  bool to_standard_output = std::find(c.arguments.begin(), c.arguments.end(), "OUT") == c.arguments.end();
  // The picture is read while the return value is built, before `dir` goes out of scope and
  // removes the folder with the file in it.
  return {result.exit_status, result.err, to_standard_output ? result.out : file_bytes(dir.path() / output)};
}

TEST(WindowsRender, GivesTheSamePicturesAndLinesAsThisMachinesBuild) {
  for (const RenderCase& c : render_cases()) {
    SCOPED_TRACE(c.what);
    Outcome here = render_with({render}, c, "here.png", {});
    Outcome windows = render_with(windows_program("keldoran-render.exe", {}), c, "windows.png", under_wine(nullptr));
    // Every case, the damaged landscapes included, must succeed natively and give a picture.
    // Without these two checks, two builds failing alike would count as agreement.
    ASSERT_EQ(here.exit_status, 0);
    ASSERT_FALSE(here.picture.empty());
    EXPECT_EQ(windows.exit_status, here.exit_status);
    EXPECT_EQ(windows.errors, here.errors);
    // Compared as a plain condition so that a failure prints the two sizes and not the binary
    // contents of both PNGs.
    EXPECT_TRUE(windows.picture == here.picture) << "the PNGs differ: " << windows.picture.size() << " bytes against "
                                                 << here.picture.size();
  }
}

// A folder where the landscape should be is refused with the viewer's error
// and the system's reason, which Windows gives otherwise.
TEST(WindowsRender, ReportsAFolderInPlaceOfTheLandscapeAsThisMachinesBuild) {
  // Both builds run in this one folder, hence the two different picture names: the second run must
  // not write over the first one's result.
  TempDir dir;
  fs::create_directory(dir.path() / "folder.dat");
  auto here = testing::run_process({render, "-v", "-o", "here.png", "folder.dat"}, dir.path());
  auto windows = testing::run_process(windows_program("keldoran-render.exe", {"-v", "-o", "windows.png", "folder.dat"}),
                                      dir.path(), "", under_wine(nullptr));
  EXPECT_EQ(windows.exit_status, here.exit_status);
  EXPECT_EQ(windows.err, here.err);
  EXPECT_EQ(file_bytes(dir.path() / "windows.png"), file_bytes(dir.path() / "here.png"));
}

// Each case runs in a folder of its own for each build; the folder's files
// afterwards, and the lines and the status, must be the same.
struct FolderCase {
  const char* what;
  std::vector<std::string> arguments;
};

// Keys are paths relative to the folder, such as "out/b.png", so that maps taken from two
// differently named temporary folders can be compared. Folders themselves are not recorded, so an
// extra empty one goes unnoticed.
std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = file_bytes(entry.path());
  }
  return files;
}

// The same names, each with the same bytes.
void expect_same_files(const std::map<std::string, std::string>& windows_files,
                       const std::map<std::string, std::string>& here_files) {
  // The loop goes through the native names, so a file that Windows alone left behind would slip
  // past it; the count catches that. Equal counts with every native name found mean the same set
  // of names.
  EXPECT_EQ(windows_files.size(), here_files.size());
  for (const auto& [name, bytes] : here_files) {
    auto found = windows_files.find(name);
    EXPECT_TRUE(found != windows_files.end() && found->second == bytes) << name;
  }
}

// Some of these cases are meant to be refused, so no particular status is demanded; the native run
// sets what is expected, for refusals as for successes.
TEST(WindowsRender, ReplacesWritesAndRefusesFilesAsThisMachinesBuild) {
  const std::vector<FolderCase> cases = {
      {"an existing picture replaced by a whole new one", {"-o", "old.png", "a.dat"}},
      {"a batch into a folder, one picture over an old one", {"-d", "out", "a.dat", "b.dat"}},
      {"the input named as the output", {"-o", "a.dat", "a.dat"}},
      {"the input as the output by another path", {"-o", "out/../a.dat", "a.dat"}},
      {"a batch whose folder is a file", {"-d", "b.dat", "a.dat"}},
      {"a batch whose folder is missing", {"-d", "none", "a.dat"}},
      // UTF-8 inside, UTF-16 where Windows takes names.
      {"names beyond ASCII", {"-v", "-o", "h\u00e9 \u2603.png", "l\u00e2nd.dat"}},
      {"a batch of names beyond ASCII", {"-d", "out", "l\u00e2nd.dat", "a.dat"}},
      {"a missing name beyond ASCII", {"-o", "x.png", "\u00fcber.dat"}},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Lays out the same starting files anew for each build, since a run may replace or add some of
    // them. Status, error lines and the folder's contents come back together, collected before the
    // folder is removed.
    auto run_in = [&](const std::vector<std::string>& program, const Environment& environment) {
      TempDir dir;
      dir.write("a.dat", sample);
      dir.write("b.dat", golden);
      dir.write("l\u00e2nd.dat", golden);
      // Contents that are clearly no PNG, so a picture that was replaced can be told from one left
      // alone.
      dir.write("old.png", "not a picture");
      fs::create_directory(dir.path() / "out");
      dir.write("out/b.png", "not a picture either");
      std::vector<std::string> argv = program;
      argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
      testing::ProcessResult result = testing::run_process(argv, dir.path(), "", environment);
      return std::make_tuple(result.exit_status, result.err, files_in(dir.path()));
    };
    auto [here_status, here_errors, here_files] = run_in({render}, {});
    auto [windows_status, windows_errors, windows_files] =
        run_in(windows_program("keldoran-render.exe", {}), under_wine(nullptr));
    EXPECT_EQ(windows_status, here_status);
    EXPECT_EQ(windows_errors, here_errors);
    expect_same_files(windows_files, here_files);
  }
}

// Pictures of each kind the encoder reads, made here byte by byte.
std::string grey_levels(int width, int height) {
  std::string bytes;
  for (int y = 0; y < height; ++y) {
    // Steps of 7 across and 3 down, wrapping at 256: column 40 of row 0 gives 280 % 256 = 24.
    // Because the steps differ, swapping rows and columns would change the bytes.
    for (int x = 0; x < width; ++x) bytes += static_cast<char>((x * 7 + y * 3) % 256);
  }
  return bytes;
}

// Builds the header, for example "P5\n100 200\n255\n", and appends the samples unchecked. Kind '5'
// takes one byte a pixel, '6' takes three, which is why the 200-pixel-wide colour case passes rows
// of 600 levels.
std::string pnm(char kind, int width, int height, const std::string& samples) {
  return "P" + std::string(1, kind) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + samples;
}

// Lowest byte first: 300 in two bytes is 2C 01. `bytes` may be at most 4, as a shift by 32 or more
// is undefined for this type, and higher bytes that do not fit are dropped.
std::string little_endian(std::uint32_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

// An uncompressed 8-bit grey TIFF in one strip.
std::string grey_tiff(int width, int height) {
  const std::string pixels = grey_levels(width, height);
  // Each entry is a tag, its type and its value, in the ascending order of tags that TIFF asks
  // for. The 8 given for tag 273 is where the pixels start, right behind the 8-byte header; moving
  // them means changing it too.
  const std::uint32_t tags[][3] = {
      {256, 3, static_cast<std::uint32_t>(width)}, {257, 3, static_cast<std::uint32_t>(height)}, {258, 3, 8},
      {259, 3, 1}, {262, 3, 1}, {273, 4, 8}, {277, 3, 1}, {278, 3, static_cast<std::uint32_t>(height)},
      {279, 4, static_cast<std::uint32_t>(pixels.size())},
  };
  // The directory comes after the pixels, so its offset depends on their size: 100x200 pixels put
  // it at 8 + 20000 = 20008. The NUL is added separately because a literal containing it would end
  // there when turned into a string.
  std::string bytes = "II*" + std::string(1, '\0') + little_endian(static_cast<std::uint32_t>(8 + pixels.size()), 4);
  bytes += pixels;
  bytes += little_endian(std::size(tags), 2);
  for (const auto& tag : tags) {
    bytes += little_endian(tag[0], 2) + little_endian(tag[1], 2) + little_endian(1, 4);
    // The value field is four bytes wide whatever the type. A 16-bit value fills the first two and
    // is padded with zeros, which keeps each entry at 12 bytes.
    bytes += tag[1] == 3 ? little_endian(tag[2], 2) + little_endian(0, 2) : little_endian(tag[2], 4);
  }
  // Four zero bytes in place of the next directory's offset say that the file holds one image.
  return bytes + little_endian(0, 4);
}

// Signed 16-bit heights from -100 to 1899, high byte first: the first one, -100, is stored as FF
// 9C. There is no header, and the side is not passed as an argument either, so a reader has only
// the length to go by: 1201 * 1201 * 2 = 2884802 bytes.
std::string height_file(int side) {
  std::string bytes;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      int metres = (x * 3 + y * 5) % 2000 - 100;
      bytes += static_cast<char>((metres >> 8) & 0xFF);
      bytes += static_cast<char>(metres & 0xFF);
    }
  }
  return bytes;
}

// No "OUT" placeholder is needed here: each build runs in its own folder, so both can use the same
// output name.
struct EncodeCase {
  const char* what;
  // Written as "picture" in the run's folder, beside a.dat, the sample.
  std::string picture;
  std::vector<std::string> arguments;
  // With standard_input the tool is given the picture's file itself, in which it can seek; with
  // pipe the same bytes arrive through a pipe, where it cannot.
  enum class Input { file, standard_input, pipe };
  Input input = Input::file;
};

TEST(WindowsEncode, MakesTheSameLandscapesAndLinesAsThisMachinesBuild) {
  std::string screen = file_bytes(fs::path(KELDORAN_TEST_DATA) / "golden.png");
  const std::vector<EncodeCase> cases = {
      {"a rendered screen's indexes", screen, {"--index", "-v", "-o", "out.dat", "picture"}},
      {"a grey PGM on a band", pnm('5', 100, 200, grey_levels(100, 200)), {"--range", "32:159", "-o", "out.dat", "picture"}},
      {"a colour PPM in pairs", pnm('6', 200, 50, grey_levels(600, 50)), {"--pairs", "mean", "-v", "-o", "out.dat", "picture"}},
      {"a TIFF on its own levels", grey_tiff(100, 200), {"--auto-range", "-o", "out.dat", "picture"}},
      {"a TIFF on standard input", grey_tiff(100, 200), {"-v", "-o", "out.dat", "-"}, EncodeCase::Input::standard_input},
      // Read once into a nameless temporary file, for a reader that seeks.
      {"a TIFF through a pipe", grey_tiff(100, 200), {"-v", "-o", "out.dat", "-"}, EncodeCase::Input::pipe},
      {"an SRTM height file fitted", height_file(1201), {"--fit", "-v", "-o", "out.dat", "picture"}},
      {"a height file through a pipe", height_file(1201), {"--fit", "-o", "out.dat", "-"}, EncodeCase::Input::pipe},
      {"from standard input to standard output", pnm('5', 100, 3, grey_levels(100, 3)), {"-o", "-", "-"},
       EncodeCase::Input::standard_input},
      {"a field a line", pnm('5', 100, 2, grey_levels(100, 2)), {"--layout", "lines", "-o", "out.dat", "picture"}},
      {"an existing landscape replaced", pnm('5', 100, 2, grey_levels(100, 2)), {"-o", "a.dat", "picture"}},
      {"the picture named as the output", pnm('5', 100, 2, grey_levels(100, 2)), {"-o", "picture", "picture"}},
      {"a picture too narrow", pnm('5', 99, 2, grey_levels(99, 2)), {"-o", "out.dat", "picture"}},
      {"no picture at all", "these are words\r\n", {"-o", "out.dat", "picture"}},
      {"a missing picture", "", {"-o", "out.dat", "missing"}},
      {"a folder for a picture", "", {"-o", "out.dat", "folder"}},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto run_in = [&](const std::vector<std::string>& program, const Environment& environment) {
      TempDir dir;
      // Written for every case, even when the bytes travel by pipe or the arguments name something
      // else, so both builds start from identical folders.
      fs::path picture = dir.write("picture", c.picture);
      dir.write("a.dat", sample);
      fs::create_directory(dir.path() / "folder");
      std::vector<std::string> argv = program;
      argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
      testing::ProcessResult result;
      // The feeder hands over the whole picture on its first call and nothing afterwards, which
      // ends the input. The view it returns points into `c`, which outlives the run.
      if (c.input == EncodeCase::Input::pipe) {
        bool fed = false;
        result = testing::run_fed_process(
            argv, dir.path(),
            [&]() -> std::string_view {
              if (fed) return {};
              fed = true;
              return c.picture;
            },
            environment);
      } else {
        result = testing::run_process(argv, dir.path(),
                                      c.input == EncodeCase::Input::standard_input ? picture.string() : "", environment);
      }
      return std::make_tuple(result.exit_status, result.err, result.out, files_in(dir.path()));
    };
    auto [here_status, here_errors, here_out, here_files] = run_in({KELDORAN_ENCODE}, {});
    auto [windows_status, windows_errors, windows_out, windows_files] =
        run_in(windows_program("keldoran-encode.exe", {}), under_wine(nullptr));
    EXPECT_EQ(windows_status, here_status);
    EXPECT_EQ(windows_errors, here_errors);
    // One case sends its landscape to standard output, where a Windows program in text mode would
    // turn line feeds into CR LF. As with the pictures, a failure prints sizes instead of
    // contents.
    EXPECT_TRUE(windows_out == here_out) << windows_out.size() << " bytes on standard output against " << here_out.size();
    // Catches a partial output left by a refused run, and an input changed when it is also named
    // as the output.
    expect_same_files(windows_files, here_files);
  }
}

// A prefix's Wine server keeps one desktop on the X server it first met,
// so each of these tests has a copy of the prepared prefix for its own.
class WindowsViewer : public ::testing::Test {
 protected:
  // Links are copied as links. A Wine prefix usually has drive links pointing outside itself, one
  // of them to the root folder, and following that would copy the whole file system.
  WindowsViewer() {
    fs::copy(KELDORAN_WINE_PREFIX, prefix_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  // The Wine server can outlive the programs it served. It is ended here, before the members go,
  // while its prefix folder and the X server still exist.
  ~WindowsViewer() override {
    testing::run_process({KELDORAN_WINESERVER, "-k"}, prefix_dir_.path(), "", under_wine(nullptr, prefix_));
  }
  // Tests of this fixture have to use this environment and not under_wine's default prefix, or
  // they would share a Wine server with other tests.
  Environment on_server() const { return under_wine(&server_, prefix_); }

  // The order matters: prefix_ is built from prefix_dir_ and must come after it, and members are
  // destroyed in reverse, so the prefix is removed before the X server stops.
  XServer server_;
  TempDir prefix_dir_;
  fs::path prefix_ = prefix_dir_.path() / "prefix";
};

// At the X server's size the largest whole scale of 320x240 is 4.
TEST_F(WindowsViewer, ShowsTheFourByThreePictureAndAKeyEndsItWithStatusZero) {
  TempDir dir;
  dir.write("keldoran.dat", sample);
  constexpr int scale = 4;
  // The reference picture comes from the native renderer, so the Windows window is checked against
  // this machine's output and not against another Windows program.
  ASSERT_EQ(testing::run_process({render, "--aspect", "4:3", "--scale", std::to_string(scale), "-o", "monitor.png",
                                  "keldoran.dat"},
                                 dir.path())
                .exit_status,
            0);
  testing::IndexedPng png = testing::read_indexed_png((dir.path() / "monitor.png").string());
  ASSERT_TRUE(png.valid) << png.problem;
  // On a console the caption is drawn on the screen, as in the picture.
  ProgramRun run(windows_program("keldoran.exe", {}), dir.path(), on_server(), Output::terminal);
  // Wine's first window in a run takes a while longer than a native one.
  int first_wrong_row = testing::first_row_unlike(server_, png, 30s, 100ms);
  EXPECT_EQ(first_wrong_row, -1) << "the window's picture differs from row " << first_wrong_row;
  EXPECT_EQ(testing::press_until_exit(run, server_, "space", 20s), 0) << run.errors();
}

// Masks the address, which may differ between the two builds, while leaving the rest of the report
// to be compared exactly. Text already masked passes through unchanged, since X is no hexadecimal
// digit.
std::string without_address(const std::string& report) {
  return std::regex_replace(report, std::regex("at address [0-9A-F]{4}:[0-9A-F]{4}"), "at address XXXX:XXXX");
}

TEST_F(WindowsViewer, ReportsAMissingLandscapeAsThisMachinesBuild) {
  TempDir dir;
  ProgramRun here({viewer}, dir.path(), testing::on_display(&server_), Output::file);
  ASSERT_EQ(here.wait(10s), 0);
  std::string expected = here.output();
  // Pins the native report to its exact text first; otherwise two builds that were wrong in the
  // same way would agree. The status is 0 although the landscape is missing.
  ASSERT_EQ(without_address(expected), "\r\nFile not found in line 0 of module KELDORAN at address XXXX:XXXX\r\n");

  std::string first;
  for (int run_number = 0; run_number < 2; ++run_number) {
    ProgramRun windows(windows_program("keldoran.exe", {}), dir.path(), on_server(), Output::file);
    ASSERT_EQ(windows.wait(30s), 0);
    std::string report = windows.output();
    EXPECT_EQ(without_address(report), without_address(expected)) << windows.errors();
    // The address is an offset into the program, the same on every run.
    if (run_number == 0) first = report;
    // Compares the unmasked reports. The first pass compares the report with itself, so the check
    // takes effect on the second.
    EXPECT_EQ(report, first);
  }
}

// On a console the report is followed by the prompt, which waits for a key
// typed there.
TEST_F(WindowsViewer, OnAConsoleTheReportWaitsForAKeyTypedThere) {
  TempDir dir;
  ProgramRun windows(windows_program("keldoran.exe", {}), dir.path(), on_server(), Output::terminal);
  ASSERT_TRUE(testing::wait_for_output(windows, "Hit any key to return to system", 30s)) << windows.output();
  EXPECT_NE(windows.output().find("File not found in line 0 of module KELDORAN"), std::string::npos);
  EXPECT_FALSE(windows.wait(700ms).has_value()) << "the prompt did not wait";
  // A single character with no line end: the prompt has to take a key as it is typed, not wait for
  // a whole line.
  ASSERT_EQ(write(windows.terminal_master(), "x", 1), 1);
  EXPECT_EQ(windows.wait(10s), 0);
}

// Ctrl-C on the console reaches the tool through the console's event, and
// the run ends as asked at its next look, keeping nothing. (Wine does not
// cut a wait in a pipe short, as Windows does: more bytes end the wait.)
TEST_F(WindowsViewer, CtrlCOnTheConsoleEndsAToolWaitingForItsLandscape) {
  TempDir dir;
  int writer = testing::make_landscape_pipe(dir.path());
  // Written before the tool starts; a thousand bytes fit in the pipe's buffer, so the write does
  // not wait for a reader. The tool then gets part of a landscape and waits for more, as the
  // writing end stays open.
  ASSERT_EQ(write(writer, sample.data(), 1000), 1000);
  ProgramRun windows(windows_program("keldoran-render.exe", {"-o", "out.png"}), dir.path(), on_server(),
                     Output::file_from_terminal);
  // Shows that the tool is waiting and has not finished or failed, and gives Wine time to start it
  // before Ctrl-C is typed.
  EXPECT_FALSE(windows.wait(3s).has_value()) << windows.errors();
  ASSERT_EQ(write(windows.terminal_master(), "\x03", 1), 1);
  // Lets the event arrive before the bytes that end the wait. If they came first, the tool could
  // take them and go back to waiting with nothing more on its way.
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(write(writer, sample.data() + 1000, 1000), 1000);
  // Status 1 and the line below show that the tool ended itself in order, rather than being cut
  // off by the key.
  EXPECT_EQ(windows.wait(10s), 1);
  EXPECT_EQ(windows.errors(), "keldoran-render: ended on request; no unfinished output was kept\n");
  EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
  // Closed only once the run is over: closing earlier would look like the end of the landscape,
  // and the tool could finish its picture instead of being interrupted.
  close(writer);
}

}  // namespace
}  // namespace keldoran
