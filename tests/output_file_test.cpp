#include "cli/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/scratch_mount.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using testing::ScratchMount;
using testing::TempDir;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int entries(const fs::path& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

bool write_all(OutputFile& file, const std::string& bytes) {
  return file.stream() != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
}

TEST(OutputFile, CommitReplacesTheTargetWholeAndKeepsItsModeOrTheUmasks) {
  TempDir dir;
  fs::path old_file = dir.write("old.png", "old bytes");
  chmod(old_file.c_str(), 0640);
  mode_t saved = umask(027);
  {
    OutputFile replacing(old_file.string());
    OutputFile fresh((dir.path() / "new.png").string());
    ASSERT_TRUE(write_all(replacing, "new bytes"));
    ASSERT_TRUE(write_all(fresh, "fresh"));
    EXPECT_EQ(contents(old_file), "old bytes") << "the target changed before the commit";
    EXPECT_TRUE(replacing.commit()) << replacing.problem();
    EXPECT_TRUE(fresh.commit()) << fresh.problem();
  }
  umask(saved);
  EXPECT_EQ(contents(old_file), "new bytes");
  EXPECT_EQ(fs::status(old_file).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(dir.path() / "new.png").permissions(), fs::perms(0640));
  EXPECT_EQ(entries(dir.path()), 2) << "a temporary file was left";
}

TEST(OutputFile, ATargetReachedThroughASymlinkIsReplacedAndTheLinkKept) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  fs::path real = dir.write("real/picture.png", "old");
  fs::path link = dir.path() / "link.png";
  fs::create_symlink(real, link);
  {
    OutputFile file(link.string());
    ASSERT_TRUE(write_all(file, "new"));
    ASSERT_TRUE(file.commit()) << file.problem();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(real), "new");
  EXPECT_EQ(entries(dir.path() / "real"), 1);
}

TEST(OutputFile, WithoutACommitTheOldFileStaysAndNoTemporaryIsLeft) {
  TempDir dir;
  fs::path old_file = dir.write("out.png", "precious");
  {
    OutputFile file(old_file.string());
    ASSERT_TRUE(write_all(file, std::string(100000, 'x')));
  }
  EXPECT_EQ(contents(old_file), "precious");
  EXPECT_EQ(entries(dir.path()), 1);
}

TEST(OutputFile, FailuresGiveTheSystemsTextAndLeaveTheOldFile) {
  ScratchMount full("size=12k");
  if (!full.mounted()) GTEST_SKIP() << full.why_not();
  fs::path old_file = full.path() / "out.png";
  std::ofstream(old_file) << "precious";
  {
    OutputFile file(old_file.string());
    write_all(file, std::string(64 * 1024, 'x'));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.problem(), "No space left on device");
  }
  EXPECT_EQ(contents(old_file), "precious");
  EXPECT_EQ(entries(full.path()), 1) << "a temporary file was left on the full filesystem";

  ASSERT_TRUE(full.make_read_only());
  OutputFile read_only(old_file.string());
  EXPECT_EQ(read_only.stream(), nullptr);
  EXPECT_FALSE(read_only.commit());
  EXPECT_EQ(read_only.problem(), "Read-only file system");

  OutputFile folder(full.path().string());
  EXPECT_EQ(folder.stream(), nullptr);
  EXPECT_EQ(folder.problem(), "Is a directory");
}

TEST(SameFile, FollowsSymlinksAndHardLinks) {
  TempDir dir;
  fs::path land = dir.write("land.dat", "1");
  fs::path other = dir.write("other.dat", "1");
  fs::create_symlink(land, dir.path() / "soft.dat");
  fs::create_hard_link(land, dir.path() / "hard.dat");
  struct Case {
    fs::path a, b;
    bool same;
  } cases[] = {
      {land, land, true},
      {land, dir.path() / "soft.dat", true},
      {dir.path() / "hard.dat", land, true},
      {land, dir.path() / "." / "land.dat", true},
      {land, other, false},
      {land, dir.path() / "missing.dat", false},
      {dir.path() / "missing.dat", dir.path() / "missing.dat", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_file(c.a.string(), c.b.string()), c.same) << c.a << " and " << c.b;
}

}  // namespace
}  // namespace keldoran
