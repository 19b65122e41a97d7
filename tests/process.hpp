#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keldoran::testing {

// Everything a file holds, read through its descriptor from the start.
std::string read_whole_file(int fd);

// Everything the file at `path` holds; empty when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

// What a file descriptor receives, read back once the writer is done.
class CapturedFile {
 public:
  CapturedFile();
  ~CapturedFile();
  CapturedFile(const CapturedFile&) = delete;
  CapturedFile& operator=(const CapturedFile&) = delete;
  int fd() const { return fd_; }
  std::string contents() const;

 private:
  int fd_;
};

// Changes to the environment a child starts with.
struct Environment {
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> unset;
};

// Where a child's standard streams go. With a terminal, the child leads a
// session of its own on it, and standard input and output not given are the
// terminal. Without one, `own_session` leaves the child with no controlling
// terminal at all, as a launcher does.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
  int terminal = -1;
  bool own_session = false;
};

// The one launcher of the tests: forks, sets up the streams, the
// environment and the directory, and runs argv[0] (a path).
pid_t start_child(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                  const ChildStreams& streams, const Environment& environment = {});

// A finished child process: its exit status and what it wrote.
struct ProcessResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
  long peak_rss_kib = 0;
  // For a fed process: how many bytes it let the feeder write.
  std::uint64_t bytes_fed = 0;
};

// Runs `argv` in `directory`, standard input from `input` (a file path, or
// empty for /dev/null), and waits for it.
ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                          const std::string& input = "", const Environment& environment = {});

// `argv` run as the unprivileged user nobody, for files only their owner may
// read.
std::vector<std::string> as_nobody(std::vector<std::string> argv);
// Why `program` cannot be run that way here; empty when it can.
std::string why_not_as_nobody(const std::string& program);

// The same with standard input a pipe that `feed` writes to, a chunk at a
// time, until it returns an empty chunk or the reader goes away.
ProcessResult run_fed_process(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                              const std::function<std::string_view()>& feed, const Environment& environment = {});

// A program left running while the test acts on it.
class ProgramRun {
 public:
  // Where standard output goes. The *_from_terminal ones run on a terminal
  // of their own with only standard output redirected; the *_without_terminal
  // ones have no controlling terminal, as a launcher starts a program.
  enum class Output {
    file,
    terminal,
    file_from_terminal,
    pipe_from_terminal,
    null_without_terminal,
    socket_without_terminal,
  };
  ProgramRun(const std::vector<std::string>& argv, const std::filesystem::path& directory,
             const Environment& environment, Output output);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool running();
  // The exit status once it has exited within the time (128 + the signal
  // when a signal ended it); nullopt otherwise.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void send_signal(int number);
  pid_t pid() const { return pid_; }
  // What reached standard output so far (the file, the terminal, the pipe or
  // the socket; nothing for the null device).
  std::string output();
  std::string errors() const;
  // The terminal the program runs on, for Output::terminal.
  int terminal_master() const { return master_; }
  int terminal_slave() const { return slave_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int master_ = -1;
  int slave_ = -1;
  // The terminal, pipe or socket that standard output reaches.
  int reader_ = -1;
  std::string read_text_;
};

// Waits until the program's output holds `text`; false if it never does.
bool wait_for_output(ProgramRun& run, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));

// Makes `directory`/keldoran.dat a pipe and gives its writing end, open for
// reading too so the program's open never waits for a writer. A landscape fed
// through it keeps the program loading for as long as a test likes.
int make_landscape_pipe(const std::filesystem::path& directory);

}  // namespace keldoran::testing
