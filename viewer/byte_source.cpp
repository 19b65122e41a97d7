#include "viewer/byte_source.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "runtime/run_end.hpp"

namespace keldoran {

int ByteSource::refill() {
  while (!finished_) {
    std::span<const char> chunk = fetch();
    if (chunk.empty()) {
      finished_ = true;
      break;
    }
    const char* first = chunk.data();
    const char* limit = first + chunk.size();
    if (const void* mark = std::memchr(first, end_of_text_mark, chunk.size())) {
      limit = static_cast<const char*>(mark);
      finished_ = true;
    }
    if (first == limit) break;
    position_ = first;
    limit_ = limit;
    return static_cast<unsigned char>(*position_++);
  }
  position_ = limit_ = nullptr;
  return end;
}

void ByteSource::skip_run_of(char byte) {
  // Eight bytes at a time: long runs of NULs and line feeds are common in
  // damaged files and should cost no more than reading them.
  const std::uint64_t pattern = 0x0101010101010101u * static_cast<unsigned char>(byte);
  const char* p = position_;
  while (limit_ - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word != pattern) break;
    p += 8;
  }
  while (p != limit_ && *p == byte) ++p;
  position_ = p;
}

std::span<const char> FileByteSource::fetch() {
  for (;;) {
    // A file that never completes a row, as /dev/zero, must not make the
    // run deaf to a request to end: it is heard at every buffer.
    stop_if_asked_to_end();
    if (!file_.ready_to_read()) before_blocking_read_();
    if (std::optional<std::size_t> count = file_.read_some()) return {file_.buffer(), *count};
  }
}

std::span<const char> MemoryByteSource::fetch() {
  if (fetched_) return {};
  fetched_ = true;
  return {bytes_.data(), bytes_.size()};
}

}  // namespace keldoran
