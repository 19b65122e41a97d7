/*
 * Checks that a target keeps its old bytes until `commit()` and is then replaced whole, and that
 * no temporary file outlives its writer for good. An `fsync` defined here records, in the shared
 * `sync_watch`, what the synced file and the target hold at the moment of the sync; it records
 * only while a target is set there. Leftover temporary files are found by counting or listing
 * folder entries. The disk-full and read-only cases need a scratch mount and are skipped where
 * none can be made.
 */
#include "cli/output_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/partial_files.hpp"
#include "tests/scratch_mount.hpp"
#include "tests/test_support.hpp"

// What the file held on the disk's side when it was synced, and what its
// target held then.
struct SyncWatch {
  // While this is empty, `fsync` records nothing and only passes the call on.
  std::string target;
  int syncs = 0;
  std::string synced_bytes;
  std::string target_bytes;
};

// It is global because `fsync` has a fixed signature and takes nothing but the descriptor. A test
// sets the target before its commit and clears it afterwards, so that other tests' syncs are not
// recorded.
SyncWatch sync_watch;

// Takes the place of the C library's fsync in this program.
extern "C" int fsync(int fd) {
  if (!sync_watch.target.empty()) {
    ++sync_watch.syncs;
    // The output file is open for writing only; its bytes are read back
    // through /proc.
    int reader = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY);
    // Bytes still waiting in a stdio buffer would be missing from this copy, so comparing it also
    // shows that the stream was flushed before the sync.
    sync_watch.synced_bytes = reader >= 0 ? keldoran::testing::read_whole_file(reader) : "";
    if (reader >= 0) close(reader);
    // Opened by name, so this reads whichever file has the target's name right now: the old one
    // before the rename, the new one after it.
    int target = open(sync_watch.target.c_str(), O_RDONLY);
    sync_watch.target_bytes = target >= 0 ? keldoran::testing::read_whole_file(target) : "";
    if (target >= 0) close(target);
  }
  // The system call is made directly, since a call to `fsync` would come back to this function.
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::ScratchMount;
using testing::TempDir;

// Hidden files and folders count too; the iterator leaves out only "." and "..".
int entries(const fs::path& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// True may mean only that the bytes reached the stream's buffer, so a full disk can still show up
// later, at the commit.
bool write_all(OutputFile& file, const std::string& bytes) {
  return file.stream() != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
}

TEST(OutputFile, CommitReplacesTheTargetWholeAndKeepsItsModeOrTheUmasks) {
  TempDir dir;
  fs::path old_file = dir.write("old.png", "old bytes");
  chmod(old_file.c_str(), 0640);
  // The umask belongs to the whole process, so it is put back after the block. The new file is
  // expected to have 0666 without the bits of 027, which is 0640.
  mode_t saved = umask(027);
  {
    OutputFile replacing(old_file.string());
    OutputFile fresh((dir.path() / "new.png").string());
    ASSERT_TRUE(write_all(replacing, "new bytes"));
    ASSERT_TRUE(write_all(fresh, "fresh"));
    EXPECT_EQ(file_bytes(old_file), "old bytes") << "the target changed before the commit";
    EXPECT_TRUE(replacing.commit()) << replacing.problem();
    EXPECT_TRUE(fresh.commit()) << fresh.problem();
  }
  umask(saved);
  EXPECT_EQ(file_bytes(old_file), "new bytes");
  EXPECT_EQ(fs::status(old_file).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(dir.path() / "new.png").permissions(), fs::perms(0640));
  EXPECT_EQ(entries(dir.path()), 2) << "a temporary file was left";
}

TEST(OutputFile, TheNewBytesAreSyncedBeforeTheyTakeTheTargetsName) {
  TempDir dir;
  fs::path target = dir.write("out.png", "old");
  sync_watch = SyncWatch{};
  sync_watch.target = target.string();
  {
    OutputFile file(target.string());
    ASSERT_TRUE(write_all(file, "new bytes"));
    ASSERT_TRUE(file.commit()) << file.problem();
  }
  SyncWatch seen = sync_watch;
  sync_watch = SyncWatch{};
  EXPECT_EQ(seen.syncs, 1);
  EXPECT_EQ(seen.synced_bytes, "new bytes");
  EXPECT_EQ(seen.target_bytes, "old") << "synced after the rename";
  EXPECT_EQ(file_bytes(target), "new bytes");
}

// A process killed while it writes leaves its partial file; the next one
// to write in that folder removes it, and never one whose writer lives.
TEST(PartialFiles, AbandonedOnesAreRemovedAndLiveOnesKept) {
  TempDir dir;
  int folder = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = fork();
  if (writer == 0) {
    std::string name;
    int fd = make_partial_file(folder, "killed.png", name);
    // The byte is sent once the partial file exists, so the parent neither counts nor kills too
    // early. A failure is sent as 'n', so the parent's read does not wait in vain.
    char told = fd >= 0 ? 'y' : 'n';
    if (write(ready[1], &told, 1) != 1) _exit(1);
    // The writer stays alive, with its file open, until the parent kills it. `_exit` keeps the
    // child from running the parent's destructors, and `TempDir`'s among them.
    pause();
    _exit(0);
  }
  // With the parent's writing end closed, a child that dies before it reports makes the read
  // return 0 instead of blocking for ever.
  close(ready[1]);
  char told = 0;
  ASSERT_EQ(read(ready[0], &told, 1), 1);
  close(ready[0]);
  EXPECT_EQ(told, 'y');
  std::string live_name;
  int live = make_partial_file(folder, "live.png", live_name);
  ASSERT_GE(live, 0);
  dir.write("keep.png", "a finished file");
  dir.write(".hidden", "not ours");
  // The four are the two partial files, keep.png and .hidden.
  EXPECT_EQ(entries(dir.path()), 4);

  kill(writer, SIGKILL);
  // Only after this wait is the writer surely gone and its descriptors closed, so the removal must
  // come later.
  waitpid(writer, nullptr, 0);
  remove_abandoned_partial_files(folder);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // The list is compared in sorted order, so the live file's name has to sort between ".hidden"
  // and "keep.png".
  EXPECT_EQ(left, (std::vector<std::string>{".hidden", live_name, "keep.png"}));
  close(live);
  close(folder);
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
  EXPECT_EQ(file_bytes(real), "new");
  EXPECT_EQ(entries(dir.path() / "real"), 1);
}

TEST(OutputFile, WithoutACommitTheOldFileStaysAndNoTemporaryIsLeft) {
  TempDir dir;
  fs::path old_file = dir.write("out.png", "precious");
  {
    OutputFile file(old_file.string());
    // This is more than a usual stdio buffer holds, so part of it should already be in the
    // temporary file when the object is destroyed.
    ASSERT_TRUE(write_all(file, std::string(100000, 'x')));
  }
  EXPECT_EQ(file_bytes(old_file), "precious");
  EXPECT_EQ(entries(dir.path()), 1);
}

TEST(OutputFile, FailuresGiveTheSystemsTextAndLeaveTheOldFile) {
  ScratchMount full("size=12k");
  if (!full.mounted()) GTEST_SKIP() << full.why_not();
  fs::path old_file = full.path() / "out.png";
  std::ofstream(old_file) << "precious";
  {
    OutputFile file(old_file.string());
    // The result is ignored because the lack of space may show here or only at the flush; the
    // commit has to report it in either case.
    write_all(file, std::string(64 * 1024, 'x'));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.problem(), "No space left on device");
  }
  EXPECT_EQ(file_bytes(old_file), "precious");
  EXPECT_EQ(entries(full.path()), 1) << "a temporary file was left on the full filesystem";

  // The block above has ended, so its file is closed; a filesystem with a file open for writing
  // cannot be made read-only.
  ASSERT_TRUE(full.make_read_only());
  OutputFile read_only(old_file.string());
  EXPECT_EQ(read_only.stream(), nullptr);
  EXPECT_FALSE(read_only.commit());
  EXPECT_EQ(read_only.problem(), "Read-only file system");

  OutputFile folder(full.path().string());
  EXPECT_EQ(folder.stream(), nullptr);
  EXPECT_EQ(folder.problem(), "Is a directory");

  OutputFile no_name("");
  EXPECT_EQ(no_name.stream(), nullptr);
  EXPECT_EQ(no_name.problem(), "No such file or directory");
}

TEST(SameFile, FollowsSymlinksAndHardLinks) {
  TempDir dir;
  fs::path land = dir.write("land.dat", "1");
  fs::path other = dir.write("other.dat", "1");
  fs::create_symlink(land, dir.path() / "soft.dat");
  fs::create_hard_link(land, dir.path() / "hard.dat");
  // land.dat and other.dat hold equal bytes, so the answer must rest on the file's identity and
  // not its contents. A missing path is not the same file even as itself.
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
