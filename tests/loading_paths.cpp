/*
 * Loads landscape bytes with chosen loading options, gathers what the load leaves behind, and
 * tells two such results apart in words. The bytes reach the loader as an ordinary path under
 * /proc/self/fd, backed by a file in memory or by a pipe that a second thread fills chunk by
 * chunk. Either way load_from runs the load with a fresh run time, screen and watcher, so none of
 * these carry state from one load to the next.
 */
#include "tests/loading_paths.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "runtime/run_time.hpp"
#include "screen/memory_display.hpp"
#include "screen/screen.hpp"

namespace keldoran::testing {

namespace {

class FirstTrappedError final : public RunWatcher {
 public:
  void phase_done(Phase, const Screen&) override {}
  void error_trapped(const RunTimeError& error) override {
    if (number == 0) number = error.number;
  }
  std::uint8_t number = 0;
};

// Repeats because one write may take only part of the bytes. A failed write ends it quietly, which
// is what happens to the feeder once nobody reads the pipe.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Feeds a pipe chunk by chunk, waiting for each to be read, until done or
// told to stop.
class ChunkedFeeder {
 public:
  ChunkedFeeder(std::string_view bytes, const std::vector<std::size_t>& chunks) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    // The chunk sizes are copied into the thread, but the bytes are only viewed, so the caller's
    // bytes must outlive this object.
    thread_ = std::thread([this, bytes, chunks] { feed(bytes, chunks); });
  }
  ~ChunkedFeeder() {
    // The order matters: the flag ends the waiting loop, and closing the read end makes a write
    // blocked on a full pipe fail. A join before either could wait for ever.
    stop_ = true;
    close(read_fd_);
    thread_.join();
  }
  int read_fd() const { return read_fd_; }

 private:
  void feed(std::string_view bytes, const std::vector<std::size_t>& chunks) {
    // A reader that has stopped makes writes fail instead of ending the test.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    for (std::size_t i = 0; !bytes.empty() && !stop_; ++i) {
      // Sizes are used in turn and start over: {3, 5} writes 3, 5, 3, 5 bytes, with the last chunk
      // cut to what is left.
      std::size_t size = std::min(bytes.size(), chunks[i % chunks.size()]);
      write_all(write_fd_, bytes.substr(0, size));
      bytes.remove_prefix(size);
      // FIONREAD gives the bytes still unread in the pipe, so the next chunk waits until this one
      // is gone.
      int waiting = 0;
      while (!stop_ && ioctl(write_fd_, FIONREAD, &waiting) == 0 && waiting > 0) std::this_thread::yield();
    }
    // The reader sees the end of the file only once the write end is closed.
    close(write_fd_);
  }

  int read_fd_ = -1;
  int write_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

LoadingResult load_from(const LandscapeLocation& location, LoadingOptions options) {
  RunTime run_time;
  if (!run_time.strings.obtain()) throw std::runtime_error("no string storage");
  run_time.landscape_location = location;
  MemoryDisplay display;
  Screen screen(display, run_time.standard_output);
  FirstTrappedError trapped;
  Viewer viewer(run_time, screen, &trapped);
  viewer.loading = options;

  LoadingResult result;
  result.row_count = load_landscape(viewer);
  run_time.landscape_file.close();
  result.first_trapped_error = trapped.number;
  result.sample = viewer.state.sample;
  const LandscapeStrings& s = viewer.strings;
  // Copied out because the string storage goes away with run_time when this function returns.
  result.strings = {std::string(s.field1.value()), std::string(s.field2.value()), std::string(s.field3.value()),
                    std::string(s.field4.value()), std::string(s.record_text.value())};
  result.storage_used = run_time.strings.used();
  result.pixels = screen.pixels();
  return result;
}

}  // namespace

LoadingResult load_bytes(std::string_view bytes, LoadingOptions options, const std::vector<std::size_t>& chunks) {
  if (!chunks.empty()) {
    ChunkedFeeder feeder(bytes, chunks);
    return load_from({LandscapeLocation::Kind::path, "/proc/self/fd/" + std::to_string(feeder.read_fd())}, options);
  }
  int fd = memfd_create("landscape", 0);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  write_all(fd, bytes);
  try {
    // Opening a memory file through /proc/self/fd starts a new file position at 0, so the position
    // that write_all left at the end does not matter.
    LoadingResult result =
        load_from({LandscapeLocation::Kind::path, "/proc/self/fd/" + std::to_string(fd)}, options);
    close(fd);
    return result;
  } catch (...) {
    close(fd);
    throw;
  }
}

std::string loading_difference(const LoadingResult& expected, const LoadingResult& got) {
  std::string differences;
  auto note = [&](bool same, const std::string& what) {
    if (!same) differences += what + "; ";
  };
  note(expected.row_count == got.row_count,
       "row count " + std::to_string(expected.row_count) + " vs " + std::to_string(got.row_count));
  note(expected.first_trapped_error == got.first_trapped_error,
       "first error " + std::to_string(expected.first_trapped_error) + " vs " +
           std::to_string(got.first_trapped_error));
  note(expected.sample == got.sample,
       "last sample " + std::to_string(expected.sample) + " vs " + std::to_string(got.sample));
  for (std::size_t i = 0; i < expected.strings.size(); ++i) {
    // A differing string is named by its place only, 1 to 4 for the fields and 5 for the record
    // text.
    note(expected.strings[i] == got.strings[i], "string " + std::to_string(i + 1));
  }
  note(expected.storage_used == got.storage_used,
       "storage used " + std::to_string(expected.storage_used) + " vs " + std::to_string(got.storage_used));
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    if (expected.pixels[i] != got.pixels[i]) {
      note(false, "first pixel difference at row " + std::to_string(i / screen_width) + ", column " +
                      std::to_string(i % screen_width));
      break;
    }
  }
  return differences;
}

}  // namespace keldoran::testing
