/*
 * Writes a file through a temporary one and renames it into place, and compares and quotes file
 * names. stream() makes the temporary file on its first successful call; commit() flushes, syncs,
 * closes and renames it. The destructor closes a stream left open and unlinks the temporary file
 * unless the commit went through.
 */
#include "tools/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace keldoran {

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (opened_ && !committed_) unlink(temporary_.c_str());
}

std::FILE* OutputFile::stream() {
  if (stream_ != nullptr || opened_) return stream_;
  opened_ = true;
  std::string::size_type slash = target_.rfind('/');
  std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  // In the target's own directory, because rename cannot cross file systems.
  temporary_ = directory + ".keldoran-XXXXXX";
  int fd = mkstemp(temporary_.data());
  if (fd < 0) {
    problem_ = std::strerror(errno);
    opened_ = false;
    return nullptr;
  }
  // Made as a new file would be: the usual permissions, less the umask.
  mode_t mask = umask(0);
  // The umask can be read only by setting it, so it is put back at once; a mask of 022 gives
  // permissions 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    problem_ = std::strerror(errno);
    // opened_ stays true here, so the destructor still removes the file and later calls return
    // nullptr without a new try.
    close(fd);
  }
  return stream_;
}

bool OutputFile::commit() {
  if (stream_ == nullptr) {
    if (problem_.empty()) problem_ = "nothing was written";
    return false;
  }
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_) && fsync(fileno(stream_)) == 0;
  if (!written) problem_ = std::strerror(errno);
  if (std::fclose(stream_) != 0 && written) {
    problem_ = std::strerror(errno);
    written = false;
  }
  stream_ = nullptr;
  if (!written) return false;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    problem_ = std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::string quoted_name(std::string_view name) {
  std::string text = "'";
  for (char c : name) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so they are closed, an escaped quote is
      // added and they are reopened: it's becomes 'it'\''s'.
      text += "'\\''";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escape[16];
      // Always three octal digits, so a digit that follows in the name is not taken into the
      // escape; a tab gives \011.
      std::snprintf(escape, sizeof escape, "'$'\\%03o''", static_cast<unsigned char>(c));
      text += escape;
    } else {
      text += c;
    }
  }
  return text + "'";
}

}  // namespace keldoran
