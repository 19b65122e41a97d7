#include "viewer/byte_source.hpp"

#include <cstring>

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

std::span<const char> FileByteSource::fetch() {
  std::size_t count = file_.read_some();
  return {file_.buffer(), count};
}

std::span<const char> MemoryByteSource::fetch() {
  if (fetched_) return {};
  fetched_ = true;
  return {bytes_.data(), bytes_.size()};
}

}  // namespace keldoran
