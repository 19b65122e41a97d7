#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/quoted_name.hpp"

namespace keldoran {

// A file that appears whole or not at all. Bytes go to a new temporary file
// in the target's own folder; commit() flushes it to disk and renames it over
// the target. A target that is a device or a pipe is written directly. Until then — on any failure, an exception, or a request to end
// — the destructor removes the temporary file, so an existing target stays
// byte for byte as it was.
class OutputFile {
 public:
  explicit OutputFile(std::string target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The temporary file's stream; nullptr, with problem() set, when it could
  // not be made.
  std::FILE* stream();
  // Flushes, syncs and renames; false with problem() set to the system's text.
  bool commit();
  const std::string& problem() const;
  const std::string& target() const;

 private:
  void open_stream();
  void fail(int error_number);
  void discard();
  static ssize_t write_bytes(void* self, const char* bytes, std::size_t size);
  static int close_nothing(void* self);

  std::string target_;
  // Where the bytes really go: the file a symlinked target points to.
  std::string destination_;
  std::string temporary_;
  int fd_ = -1;
  // Over fd_, so that the first write's own error is kept: a stream that
  // failed once may report nothing useful later.
  std::FILE* stream_ = nullptr;
  int write_error_ = 0;
  std::string problem_;
};

// Whether two paths name the same file (device and inode, symlinks
// followed); false when either does not exist.
bool same_file(const std::string& a, const std::string& b);

}  // namespace keldoran
