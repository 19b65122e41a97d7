// Any landscape file loaded the short way for plain records and through the
// field reader alone: everything the load leaves must agree, from a file and
// from a pipe fed in uneven chunks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "tests/loading_paths.hpp"

namespace {

using namespace keldoran;
using testing::load_bytes;
using testing::loading_difference;

void require_same(const testing::LoadingResult& expected, const testing::LoadingResult& got, const char* how) {
  std::string difference = loading_difference(expected, got);
  if (difference.empty()) return;
  std::fprintf(stderr, "%s: %s\n", how, difference.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const testing::LoadingResult expected = load_bytes(bytes, {.plain_record_path = false});
  require_same(expected, load_bytes(bytes, {.plain_record_path = true}), "file");

  // Chunk sizes that follow from the input, so a finding repeats.
  std::mt19937 random(static_cast<std::uint32_t>(size));
  std::uniform_int_distribution<std::size_t> chunk(1, 4096);
  std::vector<std::size_t> chunks;
  for (int i = 0; i < 64; ++i) chunks.push_back(chunk(random));
  require_same(expected, load_bytes(bytes, {.plain_record_path = true}, chunks), "pipe");
  return 0;
}
