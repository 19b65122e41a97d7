// What an output file does alike on every system.
#include <cerrno>

#include "cli/output_file.hpp"
#include "cli/tool_main.hpp"

namespace keldoran {

std::FILE* OutputFile::stream() { return stream_; }

const std::string& OutputFile::problem() const { return problem_; }

void OutputFile::fail(int error_number) {
  problem_ = system_text(error_number);
  discard();
}

bool OutputFile::flush_stream() {
  if (stream_ == nullptr) {
    // A problem already recorded is kept; EBADF is for a stream gone without one, as after a
    // successful commit.
    if (problem_.empty()) fail(EBADF);
    return false;
  }
  // ferror also catches a write that failed before this flush.
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
    fail(write_failure());
    return false;
  }
  return true;
}

}  // namespace keldoran
