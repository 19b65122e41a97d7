// `keldoran FILE` and `keldoran -`: the named landscape is shown instead of
// keldoran.dat, and a name that cannot be opened gets the report a missing
// keldoran.dat gets.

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

// Both paths come from macros given to the compiler. The program must be a path, because
// `start_child` uses `execv`, which does not search PATH.
const std::string keldoran_program = KELDORAN_PROGRAM;
const fs::path sample = KELDORAN_SAMPLE;

class NamedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "Xvfb could not be started";
    // A keldoran.dat that must not be the one shown: every sample white.
    std::string white;
    for (int r = 0; r < 200; ++r) white += testing::record(testing::same_samples(200));
    dir_.write("keldoran.dat", white);
    fs::create_directory(dir_.path() / "lands");
    fs::copy_file(sample, dir_.path() / "lands" / "land001.dat");
    // A name with a leading dash can only be passed after "--"; on its own, an argument such as
    // "-x" is refused.
    fs::copy_file(sample, dir_.path() / "-dash.dat");
  }
  XServer server_;
  TempDir dir_;
};

TEST_F(NamedFile, TheNamedLandscapeIsShownInsteadOfKeldoranDat) {
  const std::string absolute = (dir_.path() / "lands" / "land001.dat").string();
  // The same landscape is reached by a relative path, an absolute one, a name after "--" and
  // standard input. In the last case the shell takes the argument after its script as `$0`, and
  // `exec` puts the program in the shell's own process, so the exit status seen is the program's.
  const std::vector<std::string> command_lines[] = {
      {keldoran_program, "lands/land001.dat"},
      {keldoran_program, absolute},
      {keldoran_program, "--", "-dash.dat"},
      {"/bin/sh", "-c", "exec \"$0\" - <lands/land001.dat", keldoran_program},
  };
  Colours expected = testing::expected_colours_of(sample, false);
  ASSERT_FALSE(expected.empty());
  for (const auto& argv : command_lines) {
    // For the shell case this label is the program's path, not the landscape's name.
    std::string shown = argv.back();
    ProgramRun run(argv, dir_.path(), testing::on_display(&server_), Output::file);
    EXPECT_TRUE(testing::screen_shows_when(server_, [&](const Colours& screen) { return screen == expected; })) << shown;
    EXPECT_EQ(testing::press_until_exit(run, server_, "space"), 0) << shown;
    EXPECT_EQ(run.errors(), "") << shown;
  }
}

TEST_F(NamedFile, ANameThatCannotBeOpenedGetsTheReportOfItsKind) {
  // A plain file in the place of a folder, so that "notes.txt/land.dat" fails at a path component
  // rather than at its last name.
  dir_.write("notes.txt", "");
  struct Case {
    std::string name;
    const char* report;
  };
  const Case cases[] = {
      {"missing.dat", "File not found"},
      // A named file is taken as named: no lookup in another letter case.
      {"KELDORAN.DAT", "File not found"},
      {"lands", "Path/File access error"},
      {"notes.txt/land.dat", "Path not found"},
  };
  for (const auto& c : cases) {
    ProgramRun run({keldoran_program, c.name}, dir_.path(), testing::on_display(&server_), Output::file);
    // A landscape that cannot be opened still ends with status 0, so only the report on standard
    // output shows the failure.
    EXPECT_EQ(run.wait(10s), 0) << c.name;
    EXPECT_TRUE(std::regex_match(run.output(), testing::report_of(c.report))) << c.name << ": " << run.output();
  }
}

TEST_F(NamedFile, AFileTheUserMayNotReadIsAnAccessError) {
  // Root may read a file whatever its mode says, so the program has to run as another user for the
  // refusal to happen.
  if (std::string why = testing::why_not_as_nobody(keldoran_program); !why.empty()) GTEST_SKIP() << why;
  // Mode 0755 lets nobody enter the folder, so the refusal comes from the file's own mode and not
  // from the folder's.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::path secret = dir_.write("secret.dat", testing::record(testing::same_samples(80)));
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  ProgramRun run(testing::as_nobody({keldoran_program, "secret.dat"}), dir_.path(), testing::on_display(&server_), Output::file);
  EXPECT_EQ(run.wait(10s), 0);
  EXPECT_TRUE(std::regex_match(run.output(), testing::report_of("Path/File access error")))
      << run.output() << run.errors();
}

TEST(NamedFileCommandLine, WrongCommandLinesAreRefusedWithoutAWindow) {
  TempDir dir;
  const std::vector<std::string> wrong[] = {
      {keldoran_program, "a.dat", "b.dat"},
      {keldoran_program, "--size=4"},
      {keldoran_program, "-x"},
  };
  for (const auto& argv : wrong) {
    testing::ProcessResult result = testing::run_process(argv, dir.path(), "", testing::on_display(nullptr));
    // Status 2 sets a refused command line apart from a landscape that could not be opened, which
    // exits with 0.
    EXPECT_EQ(result.exit_status, 2) << argv[1];
    EXPECT_EQ(result.out, "") << argv[1];
    EXPECT_TRUE(result.err.ends_with("Try 'keldoran --help' for more information.\n")) << result.err;
  }
}

}  // namespace
}  // namespace keldoran
