// Any landscape file through loading and both passes on the in-memory
// screen, checking after each phase what must always hold.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/errors.hpp"
#include "viewer/field_reader.hpp"
#include "tools/headless_run.hpp"
#include "viewer/image_layout.hpp"

namespace {

using namespace keldoran;

void require(bool holds) {
  if (!holds) std::abort();
}

class Invariants final : public RunWatcher {
 public:
  void phase_done(Phase phase, const Screen& screen) override {
    for (std::int16_t y = 0; y < screen_height; ++y) {
      for (std::int16_t x = first_image_column; x <= last_pair_column; x += pair_width) {
        require(screen.read_pixel(x, y) == screen.read_pixel(x + 1, y));
      }
      for (std::int16_t x = last_image_column + 1; x < screen_width; ++x) require(screen.read_pixel(x, y) == 0);
      if (phase != Phase::caption) {
        for (std::int16_t x = 0; x < first_image_column; ++x) require(screen.read_pixel(x, y) == 0);
      }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int fd = memfd_create("landscape", 0);
  require(fd >= 0);
  require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));

  Invariants invariants;
  HeadlessRun run = run_headless({LandscapeLocation::Kind::path, "/proc/self/fd/" + std::to_string(fd)},
                                 Phase::caption, &invariants);
  close(fd);

  std::int16_t rows = run.row_count;
  require(rows >= 1 && rows <= 32767);
  if (run.outcome.first_trapped_error == error::input_past_end) {
    auto [fields, stop] = count_fields(bytes);
    require(stop == error::input_past_end && rows == fields / 4 + 1);
  }
  return 0;
}
