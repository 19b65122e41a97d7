#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "runtime/raw_memory.hpp"

namespace keldoran {

// The name the viewer opens in the current directory.
inline constexpr std::string_view landscape_file_name = "keldoran.dat";

// Where the landscape comes from: the viewer's own lookup of
// keldoran.dat, a path given to a tool, or standard input.
struct LandscapeLocation {
  enum class Kind { default_name, path, standard_input };
  Kind kind = Kind::default_name;
  std::string path;
};

// `keldoran.dat` if it exists, otherwise the first entry of the current
// directory, in byte order of names, that equals it ignoring ASCII case,
// otherwise `keldoran.dat` itself (so the open reports it missing).
std::string find_landscape_name();

// A file opened for reading only, read forward through one buffer. It is
// never written, truncated or locked.
class InputFile {
 public:
  static constexpr std::size_t buffer_size = 64 * 1024;

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Raises the run-time error that the system's failure maps to. Opens as
  // any reader does: a FIFO once a writer has come. `before_waiting` runs
  // before an open that can wait (not of a regular file or a folder) and
  // again after a signal cuts the open short; it may throw to abandon the
  // open.
  void open(const LandscapeLocation& where, const std::function<void()>& before_waiting = nullptr);
  bool is_open() const { return fd_ >= 0; }
  void close();

  // Fills the buffer with the next bytes of the file; 0 at its end, none
  // when a signal interrupted the read or the wait for bytes, so the caller
  // can look at it. A failed read raises its run-time error.
  std::optional<std::size_t> read_some();
  // False when a read would have to wait for the bytes, as from a pipe.
  bool ready_to_read() const;
  const char* buffer() const { return buffer_.get(); }

 private:
  [[noreturn]] void fail_open(int system_error);

  int fd_ = -1;
  bool owns_fd_ = false;
  // A regular file's read never waits for bytes.
  bool always_ready_ = false;
  RawBytes buffer_;
};

}  // namespace keldoran
