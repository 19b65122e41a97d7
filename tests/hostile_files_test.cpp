// Whatever keldoran.dat holds, the outcome the program promises: no crash, memory flat,
// the file unchanged.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <thread>

#include "tests/test_support.hpp"
#include "tests/x_server.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProcessResult;
using testing::TempDir;

const std::string render = KELDORAN_RENDER;
const std::string keldoran_program = KELDORAN_PROGRAM;
constexpr long flat_memory_kib = 32 * 1024;
constexpr std::uint64_t gibibyte = 1u << 30;

// A file's bytes and modification time, to show a run left it alone.
struct FileState {
  explicit FileState(const fs::path& path) : path(path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    modified = info.st_mtim;
    contents = testing::file_bytes(path);
  }
  bool unchanged() const {
    FileState now(path);
    return now.contents == contents && now.modified.tv_sec == modified.tv_sec &&
           now.modified.tv_nsec == modified.tv_nsec;
  }
  fs::path path;
  struct timespec modified {};
  std::string contents;
};

ProcessResult render_verbose(const fs::path& dir, const std::string& input = "") {
  std::vector<std::string> argv{render, "-v", "-o", (dir / "out.png").string()};
  if (!input.empty()) argv.push_back(input);
  return testing::run_process(argv, dir);
}

// Feeds `total` bytes of `byte`.
std::function<std::string_view()> stream_of(char byte, std::uint64_t total) {
  auto chunk = std::make_shared<std::string>(1 << 20, byte);
  auto left = std::make_shared<std::uint64_t>(total);
  return [chunk, left]() -> std::string_view {
    std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(*left, chunk->size()));
    *left -= size;
    return {chunk->data(), size};
  };
}

// keldoran-render on a landscape fed through standard input.
ProcessResult render_fed(const fs::path& dir, const std::function<std::string_view()>& feed) {
  return testing::run_fed_process({render, "-v", "-o", (dir / "out.png").string(), "-"}, dir, feed);
}

TEST(HostileFiles, GibibyteOfNulsIsOneEmptyFieldInFlatMemory) {
  TempDir dir;
  fs::path file = dir.path() / "keldoran.dat";
  { std::ofstream{file}; }
  fs::resize_file(file, gibibyte);  // sparse: reads as NULs
  ProcessResult result = render_verbose(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "keldoran-render: 1 row, the whole file\n");
  EXPECT_LT(result.peak_rss_kib, flat_memory_kib);
}

TEST(HostileFiles, GibibyteOfLineFeedsIsOneEmptyFieldInFlatMemory) {
  TempDir dir;
  ProcessResult result = render_fed(dir.path(), stream_of('\n', gibibyte));
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.bytes_fed, gibibyte);
  EXPECT_EQ(result.err, "keldoran-render: 1 row, the whole file\n");
  EXPECT_LT(result.peak_rss_kib, flat_memory_kib);
}

TEST(HostileFiles, HundredMegabyteFieldEndsLoadingAtTheLengthLimit) {
  TempDir dir;
  ProcessResult result = render_fed(dir.path(), stream_of('7', 100'000'000));
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "keldoran-render: 1 row; stopped by error 5 \"Illegal function call\"\n");
  // Not read past the limit: what was taken is the limit, the file buffer
  // and what the pipe holds.
  EXPECT_LT(result.bytes_fed, 4u << 20);
}

TEST(HostileFiles, FortyThousandRecordsStopAtTheRowLimit) {
  TempDir dir;
  std::string records;
  for (int r = 0; r < 40000; ++r) records += testing::record(testing::same_samples(r % 256));
  fs::path file = dir.write("keldoran.dat", records);
  FileState before(file);
  ProcessResult result = render_verbose(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "keldoran-render: 32767 rows; stopped at the row limit\n");
  EXPECT_TRUE(before.unchanged());
}

TEST(HostileFiles, RandomGarbageGivesAPictureInFlatMemory) {
  TempDir dir;
  std::mt19937 random(20261222);
  std::string garbage(4 << 20, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  fs::path file = dir.write("keldoran.dat", garbage);
  FileState before(file);
  ProcessResult result = render_verbose(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(std::regex_match(result.err, std::regex{"keldoran-render: [0-9]+ rows?(, the whole file|; stopped by error [0-9]+ .*)\n"}))
      << result.err;
  EXPECT_LT(result.peak_rss_kib, flat_memory_kib);
  EXPECT_TRUE(before.unchanged());
}

TEST(HostileFiles, LandscapesThatCannotBeOpened) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir)> make;
    std::string error;
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& dir) { fs::create_directory(dir / "keldoran.dat"); },
       "Path/File access error (Is a directory)"},
      {"a dangling symlink", [](const fs::path& dir) { fs::create_symlink("gone.dat", dir / "keldoran.dat"); },
       "File not found"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.make(dir.path());
    ProcessResult result = render_verbose(dir.path());
    EXPECT_EQ(result.exit_status, 1) << c.what;
    EXPECT_EQ(result.err, "keldoran-render: keldoran.dat: " + c.error + "\n") << c.what;
  }
}

TEST(HostileFiles, LockedByAnotherProcessIsPermissionDenied) {
  TempDir dir;
  fs::path file = dir.write("keldoran.dat", testing::record(testing::same_samples(80)));
  FileState before(file);
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  // The lock belongs to this test's open file; the tool is another process.
  ProcessResult result = render_verbose(dir.path());
  close(fd);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "keldoran-render: keldoran.dat: Permission denied\n");
  EXPECT_TRUE(before.unchanged());
}

TEST(HostileFiles, UnreadableForTheUserIsAnAccessError) {
  if (std::string why = testing::why_not_as_nobody(render); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::path file = dir.write("keldoran.dat", testing::record(testing::same_samples(80)));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ProcessResult result = testing::run_process(testing::as_nobody({render, "-o", "/dev/null"}), dir.path());
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_EQ(result.err, "keldoran-render: keldoran.dat: Path/File access error (Permission denied)\n");
}

// The report has nowhere to go: the program must still end normally.
TEST(HostileOutput, ReportToAClosedFullOrBrokenStandardOutput) {
  TempDir dir;
  dir.write("keldoran.dat", "");
  const std::string program = "'" + keldoran_program + "'";
  for (const std::string& command : {program + " >&-", program + " >/dev/full", program + " | true",
                                     "NO87=early " + program + " | true"}) {
    ProcessResult result = testing::run_process(
        {"/bin/bash", "-c", "unset DISPLAY WAYLAND_DISPLAY; set -o pipefail; " + command + "; echo status=$? >&2"},
        dir.path());
    EXPECT_NE(result.err.find("status=0"), std::string::npos) << command << ": " << result.err;
  }
}

// Runs the program with no display on a terminal of its own, where the
// report brings up the key prompt, and ends the prompt with a signal.
TEST(HostileSignals, SignalsDuringTheKeyPromptEndTheRunAndRestoreTheTerminal) {
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    TempDir dir;
    testing::ProgramRun run({keldoran_program}, dir.path(), testing::on_display(nullptr), testing::ProgramRun::Output::terminal);
    struct termios before {};
    tcgetattr(run.terminal_slave(), &before);
    ASSERT_TRUE(testing::wait_for_output(run, "Hit any key")) << run.output();
    std::this_thread::sleep_for(300ms);
    run.send_signal(number);
    EXPECT_EQ(run.wait(5s), 0) << strsignal(number);
    struct termios after {};
    tcgetattr(run.terminal_slave(), &after);
    EXPECT_EQ(before.c_lflag, after.c_lflag) << strsignal(number);
  }
}

// The program as a shell runs a foreground job: in a process group of its
// own on the terminal, under a session leader that waits for it, so that
// Ctrl-Z really stops it.
class TerminalJob {
 public:
  explicit TerminalJob(const fs::path& directory) {
    openpty(&master_, &slave_, nullptr, nullptr, nullptr);
    int pids[2];
    if (pipe(pids) != 0) return;
    leader_ = fork();
    if (leader_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave_, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        dup2(slave_, STDIN_FILENO);
        dup2(slave_, STDOUT_FILENO);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execl(keldoran_program.c_str(), keldoran_program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      setpgid(job, job);
      if (write(pids[1], &job, sizeof job) != sizeof job) _exit(125);
      int status = 0;
      waitpid(job, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    if (read(pids[0], &job_, sizeof job_) != sizeof job_) job_ = -1;
    close(pids[0]);
    close(pids[1]);
  }
  ~TerminalJob() {
    if (leader_ > 0 && !exit_status) {
      kill(job_, SIGKILL);
      waitpid(leader_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }
  TerminalJob(const TerminalJob&) = delete;
  TerminalJob& operator=(const TerminalJob&) = delete;

  pid_t job() const { return job_; }
  int master() const { return master_; }
  struct termios modes() const {
    struct termios now {};
    tcgetattr(slave_, &now);
    return now;
  }
  // What the terminal showed so far.
  std::string output() {
    char buffer[4096];
    struct pollfd ready {master_, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      ssize_t count = read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      shown_.append(buffer, static_cast<std::size_t>(count));
    }
    return shown_;
  }
  // The job's state letter in /proc: S sleeping, T stopped.
  char state() const {
    std::string text = testing::file_bytes("/proc/" + std::to_string(job_) + "/stat");
    std::size_t end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
  }
  std::optional<int> wait(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exit_status && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(leader_, &status, WNOHANG) == leader_) exit_status = WEXITSTATUS(status);
      output();
      std::this_thread::sleep_for(10ms);
    }
    return exit_status;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t leader_ = -1;
  pid_t job_ = -1;
  std::optional<int> exit_status;
  std::string shown_;
};

bool eventually(const std::function<bool()>& test) {
  for (int i = 0; i < 300 && !test(); ++i) std::this_thread::sleep_for(10ms);
  return test();
}

TEST(HostileSignals, StoppedAtTheKeyPromptTheTerminalIsTheShellsAgain) {
  TempDir dir;
  TerminalJob shell_job(dir.path());
  ASSERT_GT(shell_job.job(), 0);
  struct termios before = shell_job.modes();
  ASSERT_TRUE(eventually([&] { return shell_job.output().find("Hit any key") != std::string::npos; }));
  std::this_thread::sleep_for(300ms);
  auto single_keys = [&] { return (shell_job.modes().c_lflag & (ICANON | ECHO)) == 0; };
  ASSERT_TRUE(single_keys());
  for (int stop : {SIGTSTP, SIGSTOP}) {
    kill(shell_job.job(), stop);
    ASSERT_TRUE(eventually([&] { return shell_job.state() == 'T'; })) << strsignal(stop);
    // Ctrl-Z gives the terminal back before stopping; a stop that cannot be
    // caught leaves it, but continuing takes single keys again either way.
    if (stop == SIGTSTP) {
      EXPECT_EQ(shell_job.modes().c_lflag, before.c_lflag);
    }
    kill(shell_job.job(), SIGCONT);
    EXPECT_TRUE(eventually(single_keys)) << strsignal(stop);
  }
  EXPECT_FALSE(shell_job.wait(200ms).has_value());
  ASSERT_EQ(write(shell_job.master(), "x", 1), 1);
  EXPECT_EQ(shell_job.wait(5s), 0);
  EXPECT_EQ(shell_job.modes().c_lflag, before.c_lflag);
}

// A listening socket where the server of display :`number` would be; closed
// and removed with this.
class DisplaySocket {
 public:
  explicit DisplaySocket(int number) : path_("/tmp/.X11-unix/X" + std::to_string(number)) {
    fs::create_directories(path_.parent_path());
    taken_ = fs::exists(path_);
    if (taken_) return;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    listening_ = bound_ && listen(fd_, 8) == 0;
  }
  ~DisplaySocket() {
    if (fd_ >= 0) close(fd_);
    if (bound_) fs::remove(path_);
  }
  DisplaySocket(const DisplaySocket&) = delete;
  DisplaySocket& operator=(const DisplaySocket&) = delete;
  // Another server's socket is there already.
  bool taken() const { return taken_; }
  bool listening() const { return listening_; }
  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool taken_ = false;
  int fd_ = -1;
  bool bound_ = false;
  bool listening_ = false;
};

// A server that takes the connection and never answers: the attempt is
// given up with the mode switch's report, and SIGTERM is heard meanwhile.
TEST(HostileDisplays, SilentXServerIsGivenUpAndSignalsAreHeard) {
  int number = 4000 + static_cast<int>(getpid() % 1000);
  DisplaySocket display_socket(number);
  if (display_socket.taken()) GTEST_SKIP() << display_socket.path() << " is taken";
  ASSERT_TRUE(display_socket.listening());
  testing::Environment silent;
  silent.set.emplace_back("DISPLAY", ":" + std::to_string(number));
  silent.unset.emplace_back("WAYLAND_DISPLAY");
  for (bool terminate : {false, true}) {
    TempDir dir;
    testing::ProgramRun run({keldoran_program}, dir.path(), silent, testing::ProgramRun::Output::file);
    if (terminate) {
      std::this_thread::sleep_for(500ms);
      run.send_signal(SIGTERM);
      EXPECT_EQ(run.wait(1s), 0);
      EXPECT_EQ(run.output(), "");
    } else {
      EXPECT_EQ(run.wait(10s), 0);
      EXPECT_TRUE(std::regex_match(run.output(), testing::report_of("Illegal function call"))) << run.output();
      EXPECT_EQ(run.errors(), "keldoran: display \":" + std::to_string(number) + "\" does not answer\n");
    }
  }
}

// The X library waits without end, deaf to signals, for a server that
// stalls after the first byte of its answer, and reads an endless authority
// file for ever: a request to end is heard all the same, with status 0.
TEST(HostileDisplays, RequestToEndWhileTheXLibraryWaits) {
  int number = 6000 + static_cast<int>(getpid() % 1000);
  DisplaySocket display_socket(number);
  if (display_socket.taken()) GTEST_SKIP() << display_socket.path() << " is taken";
  ASSERT_TRUE(display_socket.listening());
  int listener = display_socket.fd();
  // Each connection gets the first byte of a success and nothing more.
  std::jthread stalling([listener](std::stop_token stop) {
    std::vector<int> held;
    while (!stop.stop_requested()) {
      struct pollfd ready {listener, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      const char success = 1;
      if (send(connection, &success, 1, MSG_NOSIGNAL) == 1) held.push_back(connection);
    }
    for (int connection : held) close(connection);
  });
  testing::XServer server;
  struct Case {
    const char* what;
    bool stalled;
    int signal;
  };
  const Case cases[] = {
      {"a stalled server", true, SIGTERM},
      {"a stalled server", true, SIGHUP},
      {"an endless authority file", false, SIGTERM},
      {"an endless authority file", false, SIGQUIT},
  };
  for (const Case& c : cases) {
    if (!c.stalled && !server.running()) GTEST_SKIP() << "Xvfb could not be started";
    testing::Environment environment;
    environment.set.emplace_back("DISPLAY", c.stalled ? ":" + std::to_string(number) : server.display());
    if (!c.stalled) environment.set.emplace_back("XAUTHORITY", "/dev/zero");
    environment.unset.emplace_back("WAYLAND_DISPLAY");
    TempDir dir;
    testing::ProgramRun run({keldoran_program}, dir.path(), environment, testing::ProgramRun::Output::file);
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(run.running()) << c.what << ": " << run.errors();
    run.send_signal(c.signal);
    EXPECT_EQ(run.wait(1s), 0) << c.what << ", " << strsignal(c.signal);
  }
  stalling.request_stop();
  stalling.join();
}

TEST(HostileSignals, TerminationDuringTheLoadClosesTheWindowAndExitsNormally) {
  testing::XServer server;
  if (!server.running()) GTEST_SKIP() << "Xvfb could not be started";
  for (int number : {SIGTERM, SIGHUP}) {
    TempDir dir;
    int writer = testing::make_landscape_pipe(dir.path());
    ASSERT_GE(writer, 0);
    testing::ProgramRun run({keldoran_program}, dir.path(), testing::on_display(&server), testing::ProgramRun::Output::terminal);
    struct termios before {};
    tcgetattr(run.terminal_slave(), &before);
    std::string start = testing::record(testing::same_samples(90));
    ASSERT_EQ(write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    std::this_thread::sleep_for(800ms);
    run.send_signal(SIGINT);  // ignored while loading
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(run.running());
    run.send_signal(number);
    EXPECT_EQ(run.wait(5s), 0) << strsignal(number);
    close(writer);
    struct termios after {};
    tcgetattr(run.terminal_slave(), &after);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
  }
}


// With standard output closed, the next descriptor opened would be 1: the
// X connection would then receive the caption.
TEST(HostileOutput, ClosedStandardOutputIsNotTakenByTheXConnection) {
  testing::XServer server;
  if (!server.running()) GTEST_SKIP() << "Xvfb could not be started";
  TempDir dir;
  dir.write("keldoran.dat", testing::record(testing::same_samples(80)));
  testing::ProgramRun run({"/bin/bash", "-c", "exec '" + keldoran_program + "' >&- </dev/null"}, dir.path(),
                          testing::on_display(&server), testing::ProgramRun::Output::file);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(testing::press_until_exit(run, server, "space"), 0);
}

// A pipe handed over in non-blocking mode: reads say "try again" until the
// writer has written, which is no end of the data.
TEST(HostileFiles, NonBlockingStandardInputIsWaitedFor) {
  TempDir dir;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  testing::CapturedFile err;
  pid_t child = testing::start_child({render, "-v", "-o", (dir.path() / "out.png").string(), "-"}, dir.path(),
                                     testing::ChildStreams{ends[0], -1, err.fd()});
  close(ends[0]);
  std::string landscape;
  for (int r = 0; r < 3; ++r) landscape += testing::record(testing::same_samples(60 + r));
  // In two parts, the first after the reader has met an empty pipe. A
  // reader that gave up early leaves the writes failing.
  signal(SIGPIPE, SIG_IGN);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(write(ends[1], landscape.data(), 100), 100);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(write(ends[1], landscape.data() + 100, landscape.size() - 100),
            static_cast<ssize_t>(landscape.size() - 100));
  close(ends[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(err.contents(), "keldoran-render: 4 rows, the whole file\n");
}

// A FIFO is read as any reader reads it: from when a writer comes.
TEST(HostileFiles, FifoWithoutAWriterYetIsWaitedFor) {
  TempDir dir;
  fs::path fifo = dir.path() / "landscape.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  testing::ProgramRun run({render, "-v", "-o", (dir.path() / "out.png").string(), fifo.string()}, dir.path(), {},
                          testing::ProgramRun::Output::file);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(run.running()) << run.errors();
  int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::string landscape = testing::record(testing::same_samples(70)) + testing::record(testing::same_samples(71));
  ASSERT_EQ(write(writer, landscape.data(), landscape.size()), static_cast<ssize_t>(landscape.size()));
  close(writer);
  EXPECT_EQ(run.wait(5s), 0);
  EXPECT_EQ(run.errors(), "keldoran-render: 3 rows, the whole file\n");
}

// The viewer on `server`, or keldoran-render writing out.png, on `dir`'s
// keldoran.dat, signalled once it is well into the load: it ends with
// `status` within `limit` (still runs, for none) and out.png never appears.
void expect_signal_ends_load(bool viewer, const TempDir& dir, const testing::XServer& server, int signal,
                             std::optional<int> status, std::chrono::milliseconds limit, const std::string& what) {
  fs::path out = dir.path() / "out.png";
  std::vector<std::string> argv =
      viewer ? std::vector<std::string>{keldoran_program} : std::vector<std::string>{render, "-o", out.string()};
  testing::ProgramRun run(argv, dir.path(), testing::on_display(viewer ? &server : nullptr),
                          testing::ProgramRun::Output::file);
  std::this_thread::sleep_for(viewer ? 1500ms : 300ms);
  ASSERT_TRUE(run.running()) << what << ": " << run.errors();
  run.send_signal(signal);
  EXPECT_EQ(run.wait(limit), status) << what;
  EXPECT_FALSE(fs::exists(out)) << what;
}

// While no writer comes, a request to end is still heard: the tool ends
// with nothing written, the viewer through its end steps. Ctrl-C is a key
// for the viewer and means nothing while it loads.
TEST(HostileSignals, RequestToEndWhileWaitingForAFifoWriter) {
  testing::XServer server;
  struct Case {
    bool viewer;
    int signal;
    std::optional<int> status;
  };
  const Case cases[] = {
      {false, SIGTERM, 1}, {false, SIGINT, 1}, {true, SIGTERM, 0}, {true, SIGHUP, 0}, {true, SIGINT, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.viewer && !server.running()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path() / "keldoran.dat").c_str(), 0600), 0);
    expect_signal_ends_load(c.viewer, dir, server, c.signal, c.status, c.status ? 5s : 500ms,
                            std::to_string(c.viewer) + " " + strsignal(c.signal));
    if (HasFatalFailure()) return;
  }
}

// An input that never completes a row, endless or a vast sparse file of
// NULs, is no reason to stay deaf to a request to end: the tool ends with
// nothing written, the viewer through its end steps.
TEST(HostileSignals, RequestToEndInsideARowThatNeverEnds) {
  testing::XServer server;
  struct Case {
    bool viewer;
    bool sparse;
    int signal;
  };
  const Case cases[] = {
      {false, false, SIGINT}, {false, false, SIGTERM}, {false, true, SIGHUP}, {false, true, SIGQUIT},
      {true, false, SIGTERM}, {true, true, SIGHUP},    {true, false, SIGQUIT},
  };
  for (const Case& c : cases) {
    if (c.viewer && !server.running()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir dir;
    fs::path land = dir.path() / "keldoran.dat";
    if (c.sparse) {
      std::ofstream{land};
      fs::resize_file(land, std::uintmax_t{20} << 30);
    } else {
      fs::create_symlink("/dev/zero", land);
    }
    expect_signal_ends_load(c.viewer, dir, server, c.signal, c.viewer ? 0 : 1, 1s,
                            std::to_string(c.viewer) + std::to_string(c.sparse) + " " + strsignal(c.signal));
    if (HasFatalFailure()) return;
  }
}

// Just enough address space to load the program leaves none for its
// working memory, nor for an exception: the refusal must still be told.
// Above that, the mode switch fails without a display and is reported.
// The loader itself fails below and at times within that range; the NO87
// echo, written first at start-up, tells the runs that got as far as ours.
TEST(HostileMemory, LittleAddressSpaceIsToldNeverAnAbort) {
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  testing::Environment environment = testing::on_display(nullptr);
  environment.set.emplace_back("NO87", "started");
  auto run_within = [&](long kib) {
    return testing::run_process({"/usr/bin/prlimit", "--as=" + std::to_string(kib * 1024), keldoran_program}, "/",
                                "", environment);
  };
  const std::string started = "started\r\n";
  if (run_within(1 << 20).out.rfind(started, 0) != 0) GTEST_SKIP() << "the program cannot run under a limit (sanitizers?)";
  // The least limit it starts under, to within 8 KiB.
  long low = 1024, high = 1 << 20;
  while (high - low > 8) {
    long middle = (low + high) / 2;
    (run_within(middle).out.rfind(started, 0) == 0 ? high : low) = middle;
  }
  int refusals = 0;
  for (long kib = low; kib < high + 1536; kib += 8) {
    ProcessResult result = run_within(kib);
    if (result.out.rfind(started, 0) != 0) continue;
    std::string told = result.out.substr(started.size());
    ASSERT_EQ(result.exit_status, 0) << kib << " KiB: " << result.err;
    refusals += told == "\r\nOut of memory\r\n";
    EXPECT_TRUE(told == "\r\nOut of memory\r\n" || told.find("Illegal function call") != std::string::npos)
        << kib << " KiB: " << told;
  }
  EXPECT_GT(refusals, 0);
}

}  // namespace
}  // namespace keldoran
