// What an output file does alike on every system.
#include <cerrno>
#include <system_error>

#include "cli/output_file.hpp"

namespace keldoran {

std::FILE* OutputFile::stream() { return stream_; }

const std::string& OutputFile::problem() const { return problem_; }

void OutputFile::fail(int error_number) {
  problem_ = std::error_code(error_number, std::generic_category()).message();
  discard();
}

bool OutputFile::flush_stream() {
  if (stream_ == nullptr) {
    if (problem_.empty()) fail(EBADF);
    return false;
  }
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
    fail(write_failure());
    return false;
  }
  return true;
}

}  // namespace keldoran
