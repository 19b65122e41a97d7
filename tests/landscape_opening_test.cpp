/*
 * Checks how opening the landscape file turns operating system failures into the run time's error
 * numbers. The tests prepare a real file system state, such as a symlink loop, a removed working
 * directory or a lock held by a child process, and compare the number thrown with the expected
 * one. The last test goes through run_viewer and confirms that a failed open reaches the caller
 * with the screen untouched.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/errors.hpp"
#include "runtime/input_file.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using testing::CurrentDirectory;
using testing::TempDir;

// Gives the number of the error thrown by open, or 0 when it succeeds. The default location leaves
// open to look for the landscape's name in the current directory.
int open_error(const LandscapeLocation& where = {}) {
  InputFile file;
  return testing::error_of([&] { file.open(where); });
}

LandscapeLocation at(const fs::path& path) { return {LandscapeLocation::Kind::path, path.string()}; }

TEST(OpenLandscape, FailuresThisMachineCanProduce) {
  TempDir dir;
  fs::path plain = dir.write("plain.txt", "x");
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink("loop", dir.path() / "loop");
  fs::create_symlink("nowhere", dir.path() / "dangling");
  EXPECT_EQ(open_error(at(dir.path() / "missing.dat")), error::file_not_found);
  EXPECT_EQ(open_error(at(dir.path() / "dangling")), error::file_not_found);
  EXPECT_EQ(open_error(at(dir.path() / "folder")), error::path_file_access_error);
  // A regular file used as a directory fails in the path, not at the name, and a link that leads
  // to itself is reported the same way.
  EXPECT_EQ(open_error(at(plain / "keldoran.dat")), error::path_not_found);
  EXPECT_EQ(open_error(at(dir.path() / "loop")), error::path_not_found);
  EXPECT_EQ(open_error(at(plain)), 0);
}

TEST(OpenLandscape, FindsTheNameIgnoringLetterCase) {
  TempDir dir;
  CurrentDirectory inside(dir.path());
  EXPECT_EQ(open_error(), error::file_not_found);
  dir.write("Keldoran.dat", "b");
  dir.write("KELDORAN.DAT", "a");
  EXPECT_EQ(find_landscape_name(), "KELDORAN.DAT");
  EXPECT_EQ(open_error(), 0);
  // The lower-case spelling wins although it is written last and sorts after the other two by byte
  // value.
  dir.write("keldoran.dat", "c");
  EXPECT_EQ(find_landscape_name(), "keldoran.dat");
}

TEST(OpenLandscape, RemovedCurrentDirectoryIsDeviceUnavailable) {
  TempDir dir;
  fs::path gone = dir.path() / "gone";
  fs::create_directory(gone);
  CurrentDirectory inside(gone);
  fs::remove(gone);
  EXPECT_EQ(open_error(), error::device_unavailable);
}

struct LockCase {
  const char* what;
  std::function<bool(int fd)> lock;
  int error;
};

bool record_lock(int fd, int command, short type) {
  // Zeroed start and length cover the whole file, since a length of 0 reaches to its end. The OFD
  // commands also need l_pid to be 0.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, command, &lock) == 0;
}

TEST(OpenLandscape, ConflictingLockOfAnotherHolderIsPermissionDenied) {
  const LockCase cases[] = {
      {"fcntl write lock", [](int fd) { return record_lock(fd, F_SETLK, F_WRLCK); }, error::permission_denied},
      {"OFD write lock", [](int fd) { return record_lock(fd, F_OFD_SETLK, F_WRLCK); }, error::permission_denied},
      {"exclusive flock", [](int fd) { return flock(fd, LOCK_EX) == 0; }, error::permission_denied},
      {"OFD read lock", [](int fd) { return record_lock(fd, F_OFD_SETLK, F_RDLCK); }, 0},
      {"shared flock", [](int fd) { return flock(fd, LOCK_SH) == 0; }, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::path file = dir.write("locked.dat", "1,2,3,4\r\n");
    // The lock is held in another process, as another program would hold it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // A process does not conflict with its own F_SETLK locks, so a holder inside this process
    // would go unnoticed.
    pid_t holder = fork();
    if (holder == 0) {
      int fd = ::open(file.c_str(), O_RDWR);
      char ok = c.lock(fd) ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      // The lock lasts only while this process and its descriptor do, so the child waits here
      // until it is killed.
      pause();
      _exit(0);
    }
    char ok = 0;
    // Blocks until the child reports, so the open below cannot run before the lock is taken.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y') << c.what;
    EXPECT_EQ(open_error(at(file)), c.error) << c.what;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
  }
}

TEST(OpenLandscape, MissingFileIsReportedBeforeAnyRowIsDrawn) {
  TempDir dir;
  CurrentDirectory inside(dir.path());
  RunTime run_time;
  ASSERT_TRUE(run_time.strings.obtain());
  MemoryDisplay display;
  Screen screen(display, run_time.standard_output);
  Viewer viewer(run_time, screen);
  try {
    run_viewer(viewer);
    FAIL() << "returned";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, error::file_not_found);
  }
  EXPECT_FALSE(run_time.errors.trap_armed);
  EXPECT_EQ(screen.pixels(), Raster{});
  EXPECT_EQ(screen.palette()[255], (Rgb6{63, 63, 63}));
}

}  // namespace
}  // namespace keldoran
