#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/byte_source.hpp"

namespace keldoran {

// The bytes in chunks of sizes drawn from a generator seeded by the bytes
// themselves, so a finding replays the same way: mostly single bytes, the
// sizes around the reader's eight-byte steps, and now and then all the rest.
class ChunkedByteSource final : public ByteSource {
 public:
  explicit ChunkedByteSource(std::string_view bytes) : bytes_(bytes), state_(seed(bytes)) {}

 private:
  static std::uint64_t seed(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return hash;
  }
  // splitmix64
  std::uint64_t draw() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  std::size_t chunk_size() {
    std::uint64_t choice = draw();
    std::uint64_t kind = choice % 8;
    choice >>= 3;
    if (kind < 4) return 1;
    if (kind < 6) return 7 + choice % 3;
    if (kind < 7) return 15 + choice % 3;
    return choice % 2 == 0 ? bytes_.size() : 1 + (choice >> 1) % 256;
  }
  std::span<const char> fetch() override {
    std::string_view next = bytes_.substr(0, chunk_size());
    bytes_.remove_prefix(next.size());
    return {next.data(), next.size()};
  }

  std::string_view bytes_;
  std::uint64_t state_;
};

}  // namespace keldoran
