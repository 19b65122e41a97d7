// What keldoran-render says about how loading ended (-v), which inputs
// --strict fails, and how many inputs it renders at once by default.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/test_support.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProcessResult;
using testing::TempDir;

const std::string render = KELDORAN_RENDER;

// Each row holds one value throughout, from 40 to 139 and then again from 40, so row 100 equals
// row 0.
std::string records(int count) {
  std::string text;
  for (int r = 0; r < count; ++r) text += testing::record(testing::same_samples(40 + r % 100));
  return text;
}

// `count` good records, the one at `bad_row` with a pair that is no number.
std::string records_with_bad_pair(int count, int bad_row) {
  std::string text;
  for (int r = 0; r < count; ++r) {
    std::string one = testing::record(testing::same_samples(80));
    // Spoils one character near the start of the record, so its length and line end stay as they
    // were. A bad_row of `count` or more spoils nothing.
    if (r == bad_row) one[10] = '%';
    text += one;
  }
  return text;
}

struct OutcomeCase {
  const char* what;
  std::string landscape;
  // The -v line after "keldoran-render: ".
  std::string told;
  // Whether --strict accepts the landscape; it decides the exit status, the message and whether a
  // picture exists.
  bool complete;
};

TEST(RenderOutcome, VerboseTellsHowLoadingEndedAndStrictFailsIncompleteLandscapes) {
  // More records than the 32767 rows at which loading stops, so the limit is met before the end of
  // the file.
  std::string row_limit;
  for (int r = 0; r < 32800; ++r) row_limit += ",,,\r\n";
  // The rows told are one more than the good records: 198 records give 199 rows, and a bad pair in
  // record 220, counted from 0, gives 221. Completeness takes 200 rows and no error, so 199
  // records are just enough and 198 are not, while 221 rows ended by an error are incomplete.
  // Stopping at the row limit is no error.
  const OutcomeCase cases[] = {
      {"a whole screen", records(200), "201 rows, the whole file", true},
      {"one record short, the last row repeated", records(199), "200 rows, the whole file", true},
      {"two records short", records(198), "199 rows, the whole file", false},
      {"a few rows", records(3), "4 rows, the whole file", false},
      {"an empty file", "", "1 row, the whole file", false},
      {"a bad pair early", records_with_bad_pair(250, 1), "2 rows; stopped by error 13 \"Type mismatch\"", false},
      {"a bad pair after a full screen", records_with_bad_pair(250, 220),
       "221 rows; stopped by error 13 \"Type mismatch\"", false},
      {"a field past the length limit", std::string(40000, '7'), "1 row; stopped by error 5 \"Illegal function call\"",
       false},
      {"the row limit", row_limit, "32767 rows; stopped at the row limit", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("land.dat", c.landscape);
    ProcessResult verbose = testing::run_process({render, "-v", "-o", "out.png", "land.dat"}, dir.path());
    EXPECT_EQ(verbose.exit_status, 0) << c.what;
    EXPECT_EQ(verbose.err, "keldoran-render: " + c.told + "\n") << c.what;
    // The picture of the -v run has to go, or the check below would find it after --strict refused
    // to write one.
    fs::remove(dir.path() / "out.png");

    ProcessResult strict = testing::run_process({render, "--strict", "-o", "out.png", "land.dat"}, dir.path());
    EXPECT_EQ(strict.exit_status, c.complete ? 0 : 1) << c.what;
    EXPECT_EQ(strict.err, c.complete ? "" : "keldoran-render: land.dat: not a complete landscape (" + c.told + ")\n")
        << c.what;
    EXPECT_EQ(fs::exists(dir.path() / "out.png"), c.complete) << c.what;
  }
}

TEST(RenderOutcome, StrictBatchGoesOnPastAnIncompleteInput) {
  TempDir dir;
  dir.write("a.dat", records(200));
  dir.write("b.dat", records(5));
  dir.write("c.dat", records(200));
  fs::create_directory(dir.path() / "out");
  // One worker makes the order of the messages certain, so the whole text can be compared. b.dat
  // gets two lines: the -v report comes first, then the refusal, which repeats it in brackets.
  ProcessResult result =
      testing::run_process({render, "--strict", "-v", "-j", "1", "-d", "out", "a.dat", "b.dat", "c.dat"}, dir.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "keldoran-render: a.dat: 201 rows, the whole file\n"
            "keldoran-render: b.dat: 6 rows, the whole file\n"
            "keldoran-render: b.dat: not a complete landscape (6 rows, the whole file)\n"
            "keldoran-render: c.dat: 201 rows, the whole file\n");
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "a.png"));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "b.png"));
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "c.png"));
}

// Linux shows each thread of a process as an entry in its task folder, the main thread among them.
// Names with a leading dot are skipped to leave out "." and "..". A process that is gone counts as
// 0.
int threads_of(pid_t pid) {
  int count = 0;
  DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (tasks == nullptr) return 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

// Every worker waits in the open of a FIFO with no writer, so the threads
// there are the workers the batch started.
TEST(RenderOutcome, JobsDefaultToTheCpusTheProcessMayRunOn) {
  if (access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "no taskset";
  // The cases pin the program to CPUs 0 to 2, which must exist.
  if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "needs 3 CPUs";
  struct Case {
    const char* cpus;
    std::vector<std::string> options;
    int threads;
  };
  const Case cases[] = {
      {"0", {}, 1},
      {"0-2", {}, 3},
      {"0,2", {}, 2},
      // An explicit -j is taken as given.
      {"0", {"-j", "2"}, 2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directory(dir.path() / "out");
    // taskset sets the CPUs and then runs the program in its own place, so the child's pid is that
    // of the renderer whose threads are counted.
    std::vector<std::string> argv{"/usr/bin/taskset", "-c", c.cpus, render};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"-d", "out"});
    std::vector<fs::path> fifos;
    // Eight inputs are more than the workers of any case, so none is without a FIFO to wait on.
    for (int i = 0; i < 8; ++i) {
      fifos.push_back(dir.path() / ("f" + std::to_string(i) + ".dat"));
      ASSERT_EQ(mkfifo(fifos.back().c_str(), 0600), 0);
      argv.push_back(fifos.back().filename().string());
    }
    pid_t child = testing::start_child(argv, dir.path(), testing::ChildStreams{});
    int seen = 0;
    // Waits up to 100 * 20 ms = 2 s for the expected number of threads. The loop stops as soon as
    // that is reached, so the pause after it is what lets a surplus thread appear before the count
    // is checked.
    for (int i = 0; i < 100 && seen < c.threads; ++i) {
      std::this_thread::sleep_for(20ms);
      seen = threads_of(child);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(threads_of(child), c.threads) << "taskset -c " << c.cpus;
    // A writer that comes and goes at once: each input is empty.
    for (const fs::path& fifo : fifos) {
      // Opening for writing blocks until a worker has the FIFO open for reading, so this loop
      // follows the batch through its inputs. The close then gives that worker an end of file.
      int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Empty inputs are no failure without --strict, so the batch must end with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
}  // namespace keldoran
