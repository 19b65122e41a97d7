#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/quoted_name.hpp"

namespace keldoran {

// A file that appears whole or not at all. Bytes go to a new file without a
// name in the target's own folder (or, where the filesystem cannot make one,
// a locked hidden file that a later run removes once its writer is gone);
// commit() syncs it to disk and renames it over the target. A target that is
// a device or a pipe is written directly. Until then (on any failure, an
// exception, or a request to end) the destructor drops the new file, so an
// existing target stays byte for byte as it was.
//
// A symlinked target is followed as the system's open follows it, and only
// then: the file it reaches is replaced and the link kept. A link in a
// sticky folder that others may write is followed only when its owner is
// ours or the folder's. A wait to open a pipe, or to write to it, ends when
// the run is asked to end.
class OutputFile {
 public:
  explicit OutputFile(const std::string& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The temporary file's stream; nullptr, with problem() set, when it could
  // not be made.
  std::FILE* stream();
  // Flushes, syncs and renames; false with problem() set to the system's text.
  bool commit();
  const std::string& problem() const;

 private:
  bool follow_link(int found);
  bool open_folder(const std::string& path);
  void open_directly();
  void open_new_file(bool replacing, mode_t mode);
  void open_stream();
  void fail(int error_number);
  // Everything in the stream written; false with problem() set.
  bool flush_stream();
  // The error number of the stream's failed write.
  int write_failure() const;
  void discard();
  static ssize_t write_bytes(void* self, const char* bytes, std::size_t size);
  static int close_nothing(void* self);

  // Where the bytes really go: the folder and the name of the target, or of
  // the file a symlinked target reaches.
  int folder_ = -1;
  std::string base_;
  // Written directly: a device or a pipe.
  bool direct_ = false;
  // The new file's name while it has one.
  std::string partial_;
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
