#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace keldoran {

// A file written whole or not at all: the data goes to a temporary file
// beside the target, which takes the target's name only on commit.
class OutputFile {
 public:
  explicit OutputFile(std::string target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The temporary file to write to; nullptr, with problem() set, when it
  // cannot be made.
  std::FILE* stream();
  // Flushes, syncs and renames onto the target; false, with problem() set,
  // when any of it fails, and then the target is untouched.
  bool commit();
  const std::string& problem() const { return problem_; }
  const std::string& target() const { return target_; }

 private:
  std::string target_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  bool opened_ = false;
  bool committed_ = false;
  std::string problem_;
};

// Both names lead to the same existing file.
bool same_file(const std::string& a, const std::string& b);

// A file name as messages show it: in single quotes, shell-style escapes
// for quotes and control characters.
std::string quoted_name(std::string_view name);

}  // namespace keldoran
