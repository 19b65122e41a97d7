// keldoran-render on real files: nothing it writes is ever partial, no input
// is ever written, and a batch gives what single runs give.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/png_reader.hpp"
#include "tests/scratch_mount.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using namespace std::chrono_literals;
using testing::ProcessResult;
using testing::ProgramRun;
using testing::ScratchMount;
using testing::TempDir;

const std::string render = KELDORAN_RENDER;
const fs::path example = KELDORAN_EXAMPLE;

// Text of `rows` records with 100 samples each, the same for the same arguments. The seed is the
// step between neighbouring samples: with seed 7, row 2, sample 3 is 2 * 13 + 3 * 7 = 47. Seed 0
// gives rows of one value each, still different from row to row.
std::string landscape(int rows, int seed) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    std::vector<int> samples;
    for (int k = 0; k < 100; ++k) samples.push_back((r * 13 + k * seed) % 256);
    text += testing::record(samples);
  }
  return text;
}

// Names in a folder that a reader would take for files being written.
std::vector<std::string> hidden_entries(const fs::path& folder) {
  // The tests take a leading dot as the mark of unfinished output, so an empty result here means
  // that no temporary file was left. directory_iterator itself passes over "." and "..".
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

// The complement of hidden_entries: names without a leading dot, counted as finished pictures.
// Tests poll it to learn that a running batch has committed something.
int visible_entries(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename().string().starts_with(".") ? 0 : 1;
  return count;
}

// The arguments are taken by value, so putting the program's name in front leaves the caller's
// vector as it was.
ProcessResult run_render(std::vector<std::string> arguments, const fs::path& directory) {
  arguments.insert(arguments.begin(), render);
  return testing::run_process(arguments, directory);
}

TEST(RenderFiles, AFullOrReadOnlyFilesystemLeavesTheOldPictureAsItWas) {
  // tmpfs mounts: a read-only one refuses even root, which a folder's mode
  // would not.
  struct Case {
    // `what` only labels a failure, `options` go to the mount, and `problem` is the system's error
    // text that must end the message.
    const char* what;
    const char* options;
    bool read_only;
    std::string problem;
  } cases[] = {
      {"full", "size=12k", false, "No space left on device"},
      {"read-only", "size=1m", true, "Read-only file system"},
  };
  TempDir dir;
  fs::path input = dir.write("land.dat", file_bytes(example));
  for (const Case& c : cases) {
    ScratchMount mount(c.options);
    if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
    fs::path out = mount.path() / "out.png";
    // The old picture has to be there before the remount, since nothing can be created afterwards.
    // The stream is a temporary, closed at the end of this statement; a file still open for
    // writing would keep the filesystem from becoming read-only.
    std::ofstream(out) << "the old picture";
    if (c.read_only) {
      ASSERT_TRUE(mount.make_read_only()) << "cannot remount the tmpfs read-only";
    }
    ProcessResult result = run_render({"-o", out.string(), input.string()}, dir.path());
    EXPECT_EQ(result.exit_status, 1) << c.what;
    // Compared as a whole, so one failure must give one line, naming the output and not the input.
    EXPECT_EQ(result.err, "keldoran-render: " + out.string() + ": " + c.problem + "\n") << c.what;
    EXPECT_EQ(file_bytes(out), "the old picture") << c.what;
    EXPECT_EQ(hidden_entries(mount.path()), std::vector<std::string>{}) << c.what;
  }
}

// A batch's pictures are committed while later jobs render; as the disk
// fills, each job still gets its own line, in the jobs' order, and the
// pictures that fitted are whole.
TEST(RenderFiles, ABatchFillingTheDiskTellsEachJobInOrder) {
  // Small enough that 12 pictures do not all fit, yet large enough for at least one. The counts at
  // the end of the test check both, as either extreme would leave half of it untried.
  ScratchMount mount("size=16k");
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
  TempDir dir;
  std::vector<std::string> argv{"-j", "1", "-d", mount.path().string()};
  for (int i = 0; i < 12; ++i) {
    std::string name = "land" + std::to_string(i) + ".dat";
    dir.write(name, landscape(12, i));
    argv.push_back(name);
  }
  ProcessResult batch = run_render(argv, dir.path());
  EXPECT_EQ(batch.exit_status, 1);
  // Where the last matched line ended in batch.err. Each search starts from here, so a line that
  // came too early, before that of a previous job, is not found and the order is checked along
  // with the text.
  std::size_t told = 0;
  int written = 0;
  for (int i = 0; i < 12; ++i) {
    fs::path picture = mount.path() / ("land" + std::to_string(i) + ".png");
    if (fs::exists(picture)) {
      ++written;
      // The single run writes to the ordinary temporary folder, not the full mount, so it has room
      // and gives a whole picture to compare with.
      run_render({"-o", "single.png", "land" + std::to_string(i) + ".dat"}, dir.path());
      EXPECT_EQ(file_bytes(picture), file_bytes(dir.path() / "single.png")) << picture;
      continue;
    }
    std::string line = "keldoran-render: " + picture.string() + ": No space left on device\n";
    std::size_t at = batch.err.find(line, told);
    ASSERT_NE(at, std::string::npos) << "no line, or not in order, for " << picture << " in\n" << batch.err;
    told = at + line.size();
  }
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 12);
  // Nothing may follow the last expected line.
  EXPECT_EQ(told, batch.err.size()) << batch.err;
  EXPECT_EQ(hidden_entries(mount.path()), std::vector<std::string>{});
}

TEST(RenderFiles, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  TempDir dir;
  std::string bytes = landscape(12, 7);
  dir.write("land.dat", bytes);
  // Three names for one file: the path itself, a symlink and a hard link. Comparing path text
  // would miss the last two, and resolving links would still miss the hard link, which has a path
  // of its own and shares only the file's identity.
  fs::create_symlink(dir.path() / "land.dat", dir.path() / "soft.png");
  fs::create_hard_link(dir.path() / "land.dat", dir.path() / "hard.png");
  fs::create_directory(dir.path() / "out");
  // With -d out, the input out/x.png maps to the output out/x.png, so a batch can meet its own
  // input without -o.
  dir.write("out/x.png", bytes);
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {"same path", {"-o", "land.dat", "land.dat"}, "keldoran-render: land.dat: is the input land.dat; an input is never written\n"},
      {"symlink", {"-o", "soft.png", "land.dat"}, "keldoran-render: soft.png: is the input land.dat; an input is never written\n"},
      {"hard link", {"-o", "hard.png", "land.dat"}, "keldoran-render: hard.png: is the input land.dat; an input is never written\n"},
      {"standard input", {"-o", "land.dat", "-"}, "keldoran-render: land.dat: is the input standard input; an input is never written\n"},
      {"in a batch", {"-d", "out", "out/x.png", "land.dat"},
       "keldoran-render: out/x.png: is the input out/x.png; an input is never written\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{render};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // Every case gets land.dat as its standard input, though only the one with "-" as INPUT names
    // it. There the output must be recognised as the file behind the stream, which has no name on
    // the command line.
    ProcessResult result = testing::run_process(argv, dir.path(), (dir.path() / "land.dat").string());
    EXPECT_EQ(result.exit_status, 1) << c.what;
    EXPECT_EQ(result.err, c.message) << c.what;
    EXPECT_EQ(file_bytes(dir.path() / "land.dat"), bytes) << c.what;
    EXPECT_EQ(file_bytes(dir.path() / "out/x.png"), bytes) << c.what;
  }
  // A refusal is for one job only: the batch exits with 1 but still renders land.dat to
  // out/land.png.
  EXPECT_TRUE(fs::exists(dir.path() / "out/land.png")) << "the batch's other input was not written";
}

TEST(RenderFiles, ABatchGivesWhatSingleRunsGiveAndListsEveryFailure) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (int i = 0; i < 30; ++i) {
    std::string name = "land" + std::to_string(i) + ".dat";
    // From 5 rows for i = 0 to 208 for i = 29, so the jobs differ in length and workers can finish
    // out of order.
    std::string bytes = landscape(5 + i * 7, 3 + i);
    if (i % 5 == 1) bytes.resize(bytes.size() / 3);             // cut in a record
    // The length 3 must be given, because the inserted bytes contain a NUL; taken as a C string
    // they would end after the first byte.
    if (i % 5 == 2) bytes.insert(bytes.size() / 2, "\x1a\x00x", 3);  // damaged
    dir.write(name, bytes);
    inputs.push_back(name);
  }
  inputs.push_back("missing.dat");
  fs::create_directory(dir.path() / "folder.dat");
  inputs.push_back("folder.dat");
  fs::create_directory(dir.path() / "out");

  std::vector<std::string> argv{"-j", "4", "-v", "-d", "out"};
  argv.insert(argv.end(), inputs.begin(), inputs.end());
  ProcessResult batch = run_render(argv, dir.path());
  EXPECT_EQ(batch.exit_status, 1);

  // Four workers may report in any order, so both lists are sorted before they are compared. A
  // missing, extra or doubled line still shows as a difference.
  std::vector<std::string> lines;
  std::istringstream err(batch.err);
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  std::vector<std::string> expected_lines;
  // Cut and damaged inputs are not failures: each single run must exit with 0. Its line is turned
  // into the batch's by taking off the 17 characters of "keldoran-render: " and the final newline,
  // hence the 18, and putting the input's name between. The batch's status of 1 is thus owed to
  // the missing file and the folder alone.
  for (int i = 0; i < 30; ++i) {
    const std::string& name = inputs[static_cast<std::size_t>(i)];
    ProcessResult single = run_render({"-v", "-o", "single.png", name}, dir.path());
    ASSERT_EQ(single.exit_status, 0) << name << ": " << single.err;
    EXPECT_EQ(file_bytes(dir.path() / "out" / fs::path(name).replace_extension(".png")), file_bytes(dir.path() / "single.png"))
        << name;
    // The batch's line is the single run's, after the input's name.
    expected_lines.push_back("keldoran-render: " + name + ": " + single.err.substr(std::string{"keldoran-render: "}.size(),
                                                                                   single.err.size() - 18));
  }
  expected_lines.push_back("keldoran-render: missing.dat: File not found");
  expected_lines.push_back("keldoran-render: folder.dat: Path/File access error (Is a directory)");
  std::sort(lines.begin(), lines.end());
  std::sort(expected_lines.begin(), expected_lines.end());
  EXPECT_EQ(lines, expected_lines);
  EXPECT_FALSE(fs::exists(dir.path() / "out/missing.png"));
  EXPECT_EQ(hidden_entries(dir.path() / "out"), std::vector<std::string>{});
}

TEST(RenderFiles, ASignalEndsABatchLeavingOnlyWholePictures) {
  TempDir dir;
  // The longest landscape used here, to keep each job busy; the 400 inputs are hard links to it,
  // which makes a long batch without 400 copies on disk.
  std::string bytes = landscape(32767, 5);
  dir.write("land.dat", bytes);
  ASSERT_EQ(run_render({"-o", "single.png", "land.dat"}, dir.path()).exit_status, 0);
  std::string whole = file_bytes(dir.path() / "single.png");
  fs::create_directory(dir.path() / "out");
  std::vector<std::string> argv{render, "-j", "2", "-d", "out"};
  for (int i = 0; i < 400; ++i) {
    std::string name = "copy" + std::to_string(i) + ".dat";
    fs::create_hard_link(dir.path() / "land.dat", dir.path() / name);
    argv.push_back(name);
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // Emptied for each signal, so that the wait below sees a picture of this run and not one left
    // by the run before.
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "out");
    ProgramRun run(argv, dir.path(), {}, ProgramRun::Output::file);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The signal must come after the first picture is committed and before the last. The deadline
    // keeps a batch that writes nothing from hanging the test; the check that `written` is above 0
    // then fails.
    while (visible_entries(dir.path() / "out") == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    run.send_signal(signal_number);
    // Exit status 1 means the program caught the signal and ended by itself. A death by signal
    // would be told as 128 plus its number, as in the SIGKILL test below.
    EXPECT_EQ(run.wait(10s), std::optional<int>{1}) << signal_number;
    EXPECT_EQ(run.errors(), "keldoran-render: ended on request; no unfinished output was kept\n") << signal_number;
    EXPECT_EQ(hidden_entries(dir.path() / "out"), std::vector<std::string>{}) << signal_number;
    int written = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "out")) {
      EXPECT_EQ(file_bytes(entry.path()), whole) << entry.path() << " after signal " << signal_number;
      ++written;
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 400) << "the batch ended before the signal; make it longer";
  }
}

// However a batch is killed, what it leaves in the output folder is whole
// pictures, at once or after the next run there.
TEST(RenderFiles, AKilledBatchLeavesNoPartialFileForever) {
  TempDir dir;
  dir.write("land.dat", landscape(200, 7));
  // The largest scale and the highest compression make each picture slow to write, so that a kill
  // is likely to land in the middle of one.
  std::vector<std::string> argv{render, "-j", "4", "--scale", "16", "--compression", "9", "-d", "out"};
  for (int i = 0; i < 40; ++i) {
    std::string name = "copy" + std::to_string(i) + ".dat";
    fs::create_hard_link(dir.path() / "land.dat", dir.path() / name);
    argv.push_back(name);
  }
  fs::create_directory(dir.path() / "out");
  for (int kill = 0; kill < 3; ++kill) {
    ProgramRun run(argv, dir.path(), {}, ProgramRun::Output::file);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // The folder is not emptied between kills, so each round waits for the count to rise above
    // what earlier rounds left. Pictures written again under the same name do not raise it; the
    // batch has to get further than the last one did.
    int before = visible_entries(dir.path() / "out");
    while (visible_entries(dir.path() / "out") == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    // A little longer, so that workers are well into their next pictures when the kill comes.
    std::this_thread::sleep_for(50ms);
    run.send_signal(SIGKILL);
    // SIGKILL cannot be caught, so the program has no chance to tidy up and the status is 128 + 9
    // = 137.
    ASSERT_EQ(run.wait(10s), std::optional<int>{128 + SIGKILL});
  }
  // One ordinary run into the same folder. Hidden files are looked for only after it, since the
  // kills may leave some and it is this run that must clear them, even those for other pictures
  // than copy0.png.
  ProcessResult later = run_render({"-d", "out", "copy0.dat"}, dir.path());
  EXPECT_EQ(later.exit_status, 0) << later.err;
  EXPECT_EQ(hidden_entries(dir.path() / "out"), std::vector<std::string>{});
}

// Root writing into a folder that others may write: a link planted there by
// another user is not followed, as the system itself refuses to.
TEST(RenderFiles, APlantedLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  TempDir dir;
  dir.write("land.dat", landscape(3, 1));
  fs::create_directory(dir.path() / "private");
  fs::create_directory(dir.path() / "shared");
  // The modes are set with chmod because create_directory's are subject to the umask. The shared
  // folder is writable by all with the sticky bit, as /tmp is, the kind of folder in which Linux
  // can restrict the following of links.
  chmod((dir.path() / "private").c_str(), 0700);
  chmod((dir.path() / "shared").c_str(), 01777);
  struct Case {
    // Who owns the link decides: root, who runs the program, has its own link followed, while one
    // owned by another user is refused.
    uid_t link_owner;
    bool followed;
  } cases[] = {{65534, false}, {0, true}};
  for (const Case& c : cases) {
    // Written anew for each case, so that it holds "secret" before the run whatever the case
    // before did to it.
    fs::path secret = dir.write("private/secret.png", "secret");
    fs::path link = dir.path() / "shared" / "out.png";
    fs::remove(link);
    fs::create_symlink(secret, link);
    // lchown changes the owner of the link itself; chown would follow it and give away the secret
    // file instead.
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    ProcessResult result = run_render({"-o", "shared/out.png", "land.dat"}, dir.path());
    // Holds in both cases: a followed link is written through, not replaced by a picture of its
    // own name.
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.followed) {
      EXPECT_EQ(result.exit_status, 0) << result.err;
      EXPECT_TRUE(file_bytes(secret).starts_with("\x89PNG"));
    } else {
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(result.err, "keldoran-render: shared/out.png: Permission denied\n");
      EXPECT_EQ(file_bytes(secret), "secret");
    }
    EXPECT_EQ(hidden_entries(dir.path() / "shared"), std::vector<std::string>{});
  }
}

// A pipe with no reader yet, or one whose reader takes nothing: the wait to
// open it or to write to it ends on request.
TEST(RenderFiles, ASignalWhileAPipeWaitsForItsReaderEndsOnRequest) {
  TempDir dir;
  dir.write("land.dat", landscape(3, 1));
  fs::path pipe = dir.path() / "out.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Without a reader the program waits in opening the pipe. With one the open succeeds and the
  // wait is in a write: at scale 16 without compression the picture has 5120 * 3200 = 16384000
  // pixel bytes, far more than a pipe holds by default.
  for (bool reader : {false, true}) {
    // A reader that never reads, held open by the test.
    int held = reader ? ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    // The held reader stays open through all three signals, and a pipe keeps unread bytes while an
    // end is open, so later runs may find it full already.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      ProgramRun run({render, "--scale", "16", "--compression", "0", "-o", "out.png", "land.dat"}, dir.path(), {},
                     ProgramRun::Output::file);
      // Time for the program to reach its wait. Nothing outside shows that it has, so this is a
      // plain delay.
      std::this_thread::sleep_for(300ms);
      run.send_signal(signal_number);
      EXPECT_EQ(run.wait(5s), std::optional<int>{1}) << reader << " " << signal_number;
      EXPECT_EQ(run.errors(), "keldoran-render: ended on request; no unfinished output was kept\n")
          << reader << " " << signal_number;
    }
    if (held >= 0) close(held);
  }
}

// Jobs that find too little memory beside others are each told by name, and
// the rest of the batch goes on.
TEST(RenderFiles, ABatchShortOfMemoryTellsEveryInputAndGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than any limit tested here";
#endif
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is needed to limit the child's memory";
  TempDir dir;
  fs::create_directory(dir.path() / "out");
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) {
    names.push_back("land" + std::to_string(i) + ".dat");
    dir.write(names.back(), file_bytes(example));
  }
  // Limits at which some jobs failed and others did not. Only these test that the batch goes on,
  // so a machine that yields none skips at the end instead of passing.
  int short_runs = 0;
  // Where some jobs find room and others not depends on how many threads
  // could be had: fine steps meet such a limit.
  for (int mib = 12; mib <= 40; ++mib) {
    // Pictures of the previous limit would pass for this run's, as a file's existence decides
    // below which jobs succeeded.
    for (const auto& entry : fs::directory_iterator(dir.path() / "out")) fs::remove(entry.path());
    // The limit is counted in millions of bytes: 12 gives 12000000, and each step adds 1000000.
    std::vector<std::string> argv{"/usr/bin/prlimit", "--as=" + std::to_string(mib * 1000 * 1000), render, "-j", "8", "-d", "out"};
    argv.insert(argv.end(), names.begin(), names.end());
    ProcessResult result = testing::run_process(argv, dir.path());
    ASSERT_NE(result.exit_status, -1) << mib << " MB";
    // The messages expected, one for each picture that is absent. They are built in the order of
    // `names`, which is also sorted order only because the eight numbers have one digit; land10
    // would sort before land2.
    std::string told;
    int failed = 0;
    for (const std::string& name : names) {
      std::string png = name.substr(0, name.size() - 4) + ".png";
      bool written = fs::exists(dir.path() / "out" / png);
      if (!written) {
        told += "keldoran-render: " + name + ": Out of memory\n";
        ++failed;
      }
    }
    std::vector<std::string> lines;
    std::istringstream err(result.err);
    for (std::string line; std::getline(err, line);) lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& line : lines) sorted += line;
    EXPECT_EQ(sorted, told) << mib << " MB";
    EXPECT_EQ(result.exit_status, failed == 0 ? 0 : 1) << mib << " MB";
    if (failed > 0 && failed < static_cast<int>(names.size())) ++short_runs;
  }
  if (short_runs == 0) GTEST_SKIP() << "no limit left some jobs without memory and others with enough here";
}

TEST(RenderFiles, NamesWithControlBytesAreQuotedInMessages) {
  TempDir dir;
  // An escape sequence and a newline, both legal in a Unix file name. Printed raw, the first would
  // change the terminal's colour and the second would split the message.
  std::string name = "a\x1b[31m\nb.dat";
  ProcessResult missing = run_render({"-o", "out.png", name}, dir.path());
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "keldoran-render: 'a\\033[31m\\nb.dat': File not found\n");
  dir.write(name, landscape(3, 1));
  fs::create_directory(dir.path() / "out");
  ProcessResult verbose = run_render({"-v", "-d", "out", name}, dir.path());
  EXPECT_EQ(verbose.exit_status, 0);
  EXPECT_EQ(verbose.err, "keldoran-render: 'a\\033[31m\\nb.dat': 4 rows, the whole file\n") << verbose.err;
  // Only the message is escaped; the picture's file name keeps the raw bytes of the input's.
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "a\x1b[31m\nb.png"));
  ProcessResult unwritable = run_render({"-o", "no\tdir/x.png", name}, dir.path());
  EXPECT_EQ(unwritable.err, "keldoran-render: 'no\\tdir/x.png': No such file or directory\n");
  // C1 controls, alone or as UTF-8, are obeyed by terminals as escapes are.
  ProcessResult c1 = run_render({"-o", "out.png", "a\x9b" "2J\xc2\x9b" "2J.dat"}, dir.path());
  EXPECT_EQ(c1.err, "keldoran-render: 'a\\2332J\\302\\2332J.dat': File not found\n");
}

// A memory limit ends a run with "Out of memory" whatever it cuts short;
// never with a signal, and never with a temporary file left behind.
TEST(RenderFiles, TooLittleMemoryEndsInOutOfMemoryNeverASignal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than any limit tested here";
#endif
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is needed to limit the child's memory";
  TempDir dir;
  dir.write("land.dat", file_bytes(example));
  // Tries prlimit with a generous limit of 1 GiB on a trivial program, so that a system that
  // forbids setting limits skips the test instead of failing it.
  ProcessResult probe = testing::run_process({"/usr/bin/prlimit", "--as=1073741824", "/bin/true"}, dir.path());
  if (probe.exit_status != 0) GTEST_SKIP() << "prlimit cannot set RLIMIT_AS here: " << probe.err;
  fs::create_directory(dir.path() / "out");
  dir.write("other.dat", landscape(40, 3));
  // One run writes a single picture and the other is a batch with workers, which also needs memory
  // for its threads.
  const std::vector<std::vector<std::string>> commands = {
      {render, "-o", "out.png", "land.dat"},
      {render, "-j", "4", "-d", "out", "land.dat", "other.dat"},
  };
  auto limited = [&](int kib, const std::vector<std::string>& command) {
    std::vector<std::string> argv{"/usr/bin/prlimit", "--as=" + std::to_string(kib * 1024)};
    argv.insert(argv.end(), command.begin(), command.end());
    return testing::run_process(argv, dir.path());
  };
  int refused = 0;
  // The limits where the program loads but its memory runs out, at steps
  // fine enough to meet each allocation that can fail. Below the limit at
  // which the program can start at all (--version fails there, from the
  // system's loader or the C library's start-up), nothing of ours runs.
  for (int kib = 1024; kib <= 8192; kib += 32) {
    // Keeps a failure to load from counting as a failure of ours. A limit at which --version works
    // is one where the program's own code is reached.
    if (limited(kib, {render, "--version"}).exit_status != 0) continue;
    for (const auto& command : commands) {
      ProcessResult result = limited(kib, command);
      ASSERT_NE(result.exit_status, -1) << "a signal ended keldoran-render at a limit of " << kib << " KiB";
      // Enough memory is a valid outcome too. Only refusals are counted, and the last check
      // demands at least one.
      if (result.exit_status == 0) continue;
      ++refused;
      EXPECT_EQ(result.exit_status, 1) << kib << " KiB: " << result.err;
      EXPECT_TRUE(result.err.ends_with("Out of memory\n")) << kib << " KiB: " << result.err;
      // Both folders are searched, as the single run writes next to its input and the batch into
      // out.
      for (const fs::path& folder : {dir.path(), dir.path() / "out"}) {
        EXPECT_EQ(hidden_entries(folder), std::vector<std::string>{}) << kib << " KiB left them in " << folder;
      }
    }
  }
  EXPECT_GT(refused, 0) << "no limit was tight enough to test anything";
}

}  // namespace
}  // namespace keldoran
