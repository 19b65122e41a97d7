/*
 * Starts child programs for the tests and collects what they write. `start_child` does the fork
 * and exec for both ways of running: `run_with_input` waits for the end and returns a result,
 * while `ProgramRun` leaves the child running and is polled. Output sent to a nameless temporary
 * file can be read back at any time. Output sent to a terminal, pipe or socket has to be drained
 * as it comes, which `output()` does and `wait()` repeats.
 */
#include "tests/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace keldoran::testing {

std::string read_whole_file(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t count;
  off_t at = 0;
  // `pread` leaves the file offset alone. The child writes through the same open file and shares
  // that offset, so moving it would make the child's next bytes land in the wrong place.
  while ((count = pread(fd, buffer, sizeof buffer, at)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
    at += count;
  }
  return text;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

CapturedFile::CapturedFile() {
  std::FILE* file = std::tmpfile();
  // `tmpfile` gives a file that vanishes once its last descriptor is closed; the duplicate keeps
  // it alive after the stream is closed.
  fd_ = dup(fileno(file));
  std::fclose(file);
}

CapturedFile::~CapturedFile() { close(fd_); }

std::string CapturedFile::contents() const { return read_whole_file(fd_); }

pid_t start_child(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                  const ChildStreams& streams, const Environment& environment) {
  pid_t child = fork();
  // The parent leaves here with the child's pid, or -1 when the fork failed; all that follows runs
  // in the child.
  if (child != 0) return child;
  for (const auto& [name, value] : environment.set) setenv(name.c_str(), value.c_str(), 1);
  for (const auto& name : environment.unset) unsetenv(name.c_str());
  int null = ::open("/dev/null", O_RDWR);
  if (streams.terminal >= 0) {
    // Only a session leader without a controlling terminal can take one, so `setsid` has to come
    // before the `ioctl`.
    setsid();
    ioctl(streams.terminal, TIOCSCTTY, 0);
    dup2(streams.in >= 0 ? streams.in : streams.terminal, STDIN_FILENO);
    dup2(streams.out >= 0 ? streams.out : streams.terminal, STDOUT_FILENO);
  } else {
    if (streams.own_session) setsid();
    dup2(streams.in >= 0 ? streams.in : null, STDIN_FILENO);
    dup2(streams.out >= 0 ? streams.out : null, STDOUT_FILENO);
  }
  dup2(streams.err >= 0 ? streams.err : null, STDERR_FILENO);
  // Status 126 means the folder could not be entered and 127 that the program could not be run. A
  // relative `argv[0]` is looked up from the new folder.
  if (chdir(directory.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

namespace {

ProcessResult run_with_input(const std::vector<std::string>& argv, const std::filesystem::path& directory, int in,
                             const Environment& environment, const std::function<std::uint64_t()>& while_running) {
  // Files, unlike pipes, never fill up and block a child whose output is read only after it has
  // ended.
  CapturedFile out, err;
  pid_t child = start_child(argv, directory, ChildStreams{in, out.fd(), err.fd()}, environment);
  ProcessResult result;
  // This runs between the start and the wait, since a child that reads from a pipe must be fed
  // while it is alive.
  result.bytes_fed = while_running();
  int status = 0;
  struct rusage usage {};
  // `wait4` gives the usage of this one child; Linux counts `ru_maxrss` in KiB.
  wait4(child, &status, 0, &usage);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = out.contents();
  result.err = err.contents();
  result.peak_rss_kib = usage.ru_maxrss;
  return result;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                          const std::string& input, const Environment& environment) {
  int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY | O_CLOEXEC);
  ProcessResult result = run_with_input(argv, directory, in, environment, [] { return std::uint64_t{0}; });
  close(in);
  return result;
}

std::vector<std::string> as_nobody(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
  return argv;
}

std::string why_not_as_nobody(const std::string& program) {
  if (geteuid() != 0) return "needs root to run " + program + " as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) return "no setpriv";
  // The last check is a real run, which also catches a program lying in a folder that nobody may
  // not enter.
  if (run_process(as_nobody({program, "--version"}), "/").exit_status != 0) return "nobody cannot run " + program;
  return "";
}

ProcessResult run_fed_process(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                              const std::function<std::string_view()>& feed, const Environment& environment) {
  int pipe_ends[2];
  // Without close-on-exec the child would keep a copy of the writing end and never see the end of
  // its input.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
  // A write to a pipe without a reader then fails with an error instead of ending the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  return run_with_input(argv, directory, pipe_ends[0], environment, [&] {
    // The child has its own copy by now. While this one stayed open, the pipe would still have a
    // reader after the child had gone, and a write could block.
    close(pipe_ends[0]);
    std::uint64_t fed = 0;
    for (std::string_view chunk = feed(); !chunk.empty(); chunk = feed()) {
      ssize_t written = write(pipe_ends[1], chunk.data(), chunk.size());
      if (written <= 0) break;
      fed += static_cast<std::uint64_t>(written);
      if (static_cast<std::size_t>(written) < chunk.size()) break;
    }
    close(pipe_ends[1]);
    return fed;
  });
}

ProgramRun::ProgramRun(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                       const Environment& environment, Output output) {
  char out_path[] = "/tmp/keldoran-out-XXXXXX";
  char err_path[] = "/tmp/keldoran-err-XXXXXX";
  out_fd_ = mkstemp(out_path);
  err_fd_ = mkstemp(err_path);
  // The files lose their names at once and live on through their descriptors, so nothing is left
  // in /tmp however the test ends.
  unlink(out_path);
  unlink(err_path);
  ChildStreams streams{-1, out_fd_, err_fd_};
  int child_end = -1;
  switch (output) {
    case Output::file:
      break;
    case Output::terminal:
    case Output::file_from_terminal:
    case Output::pipe_from_terminal:
      openpty(&master_, &slave_, nullptr, nullptr, nullptr);
      streams.terminal = slave_;
      if (output == Output::terminal) {
        // With no output given, `start_child` puts standard output on the terminal, and its bytes
        // are read from the master side.
        streams.out = -1;
        reader_ = master_;
      } else if (output == Output::pipe_from_terminal) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
          reader_ = ends[0];
          child_end = streams.out = ends[1];
        }
      }
      break;
    case Output::null_without_terminal:
      child_end = streams.out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      streams.own_session = true;
      break;
    case Output::socket_without_terminal: {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        reader_ = ends[0];
        child_end = streams.out = ends[1];
      }
      streams.own_session = true;
      break;
    }
  }
  pid_ = start_child(argv, directory, streams, environment);
  // The child now holds its own copy; closing this one lets the reader see the end once the child
  // has exited.
  if (child_end >= 0) close(child_end);
}

ProgramRun::~ProgramRun() {
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // For `Output::terminal` both members hold the same descriptor, which must be closed only once.
  if (reader_ == master_) reader_ = -1;
  for (int fd : {out_fd_, err_fd_, master_, slave_, reader_}) {
    if (fd >= 0) close(fd);
  }
}

bool ProgramRun::running() {
  // A child can be waited for only once, so its status is kept, and later calls answer from it.
  if (status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    // A child ended by SIGKILL, signal 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

std::optional<int> ProgramRun::wait(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (running() && std::chrono::steady_clock::now() < deadline) {
    // Draining here keeps the child from blocking on a full terminal, pipe or socket while the
    // test waits for it to exit.
    output();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void ProgramRun::send_signal(int number) { kill(pid_, number); }

std::string ProgramRun::output() {
  if (reader_ < 0) return read_whole_file(out_fd_);
  struct pollfd ready {reader_, POLLIN, 0};
  char buffer[4096];
  // The zero timeout means this takes only what is there already and does not wait. Such bytes can
  // be read only once, so they are gathered in `read_text_`.
  while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
    ssize_t count = read(reader_, buffer, sizeof buffer);
    if (count <= 0) break;
    read_text_.append(buffer, static_cast<std::size_t>(count));
  }
  return read_text_;
}

std::string ProgramRun::errors() const { return read_whole_file(err_fd_); }

bool wait_for_output(ProgramRun& run, const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The output is looked at before the clock, so text that is already there counts even with a
  // limit of zero.
  while (run.output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int make_landscape_pipe(const std::filesystem::path& directory) {
  std::filesystem::path pipe_path = directory / "keldoran.dat";
  if (mkfifo(pipe_path.c_str(), 0600) != 0) return -1;
  // On Linux, opening a pipe for both reading and writing does not wait for the other side, so
  // this returns before the program has started.
  return ::open(pipe_path.c_str(), O_RDWR | O_CLOEXEC);
}

}  // namespace keldoran::testing
