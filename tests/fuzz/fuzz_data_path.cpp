// Any landscape file through loading and both passes on the in-memory
// screen, checking after each phase what must always hold.

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/errors.hpp"
#include "headless/headless_run.hpp"
#include "viewer/field_reader.hpp"
#include "viewer/image_layout.hpp"

namespace {

using namespace keldoran;

static_assert(std::endian::native == std::endian::little, "the pair check reads words low byte first");

void require(bool holds) {
  if (!holds) std::abort();
}

// The checks only read the raster, a plain array, within its bounds; the
// sanitizers' checks on each of those reads would cost more than the phases.
#define RASTER_CHECK __attribute__((no_sanitize("address", "undefined")))

RASTER_CHECK std::uint64_t word_at(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The `count` bytes from `first` are all 0.
RASTER_CHECK bool all_zero(const std::uint8_t* first, int count) {
  std::uint64_t seen = 0;
  int i = 0;
  for (; i + 8 <= count; i += 8) seen |= word_at(first + i);
  for (; i < count; ++i) seen |= first[i];
  return seen == 0;
}

// The `count` bytes from `first`, an even number, are pairs of equal bytes.
RASTER_CHECK bool pairs_equal(const std::uint8_t* first, int count) {
  constexpr std::uint64_t left_bytes = 0x00FF00FF00FF00FFu;
  std::uint64_t differ = 0;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word = word_at(first + i);
    differ |= (word ^ (word >> 8)) & left_bytes;
  }
  for (; i < count; i += 2) differ |= first[i] ^ first[i + 1];
  return differ == 0;
}

// Read straight from the raster, a word at a time: the harness is built
// without coverage, and the raster is a plain array, so the checks cost
// little next to the phases they check.
class Invariants final : public RunWatcher {
 public:
  void phase_done(Phase phase, const Screen& screen) override {
    const std::uint8_t* row = screen.pixels().data();
    for (int y = 0; y < screen_height; ++y, row += screen_width) {
      require(pairs_equal(row + first_image_column, samples_per_row * pair_width));
      require(all_zero(row + last_image_column + 1, screen_width - last_image_column - 1));
      if (phase != Phase::caption) require(all_zero(row, first_image_column));
    }
  }
  void error_trapped(const RunTimeError&) override {}
};

// Fields the reader finds before it stops, and the error it stops with.
std::pair<long, int> count_fields(std::string_view bytes) {
  MemoryByteSource source(bytes);
  FieldReader reader(source);
  long fields = 0;
  try {
    for (;;) {
      reader.read_field();
      ++fields;
    }
  } catch (const RunTimeError& error) {
    return {fields, error.number};
  }
}

// One memory file for every input, opened afresh by name for each run.
struct LandscapeFile {
  LandscapeFile() : fd(memfd_create("landscape", 0)) { require(fd >= 0); }
  void hold(std::string_view bytes) const {
    require(ftruncate(fd, 0) == 0);
    require(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  }
  LandscapeLocation location() const { return {LandscapeLocation::Kind::path, "/proc/self/fd/" + std::to_string(fd)}; }
  int fd;
};

}  // namespace

// Each run takes the headless machine, just over 128 KiB, from the heap.
// With the sanitizer's default guard zones of up to 2 KiB that is past its
// pooled sizes, so every run would map and fault in fresh pages; 1 KiB
// zones keep it pooled and still catch any overrun of a field or a row.
extern "C" const char* __asan_default_options() { return "max_redzone=1024"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LandscapeFile file;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  file.hold(bytes);

  Invariants invariants;
  HeadlessRun run = run_headless(file.location(), Phase::caption, &invariants);

  std::int16_t rows = run.row_count;
  require(rows >= 1 && rows <= 32767);
  if (run.outcome.first_trapped_error == error::input_past_end) {
    auto [fields, stop] = count_fields(bytes);
    require(stop == error::input_past_end && rows == fields / 4 + 1);
  }
  return 0;
}
