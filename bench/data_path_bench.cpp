// Throughput of the reader, the loader and the two passes.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/run_time.hpp"
#include "screen/memory_display.hpp"
#include "screen/screen.hpp"
#include "viewer/field_reader.hpp"
#include "viewer/viewer.hpp"

namespace {

using namespace keldoran;

// The seed is fixed, so equal counts give equal text. A record is 100 two-digit samples with a
// comma before samples 25, 50 and 75, then CR LF: 200 + 3 + 2 = 205 bytes, so 32767 records make
// 6717235 bytes.
std::string well_formed_records(int count) {
  std::string text;
  unsigned state = 1;
  for (int r = 0; r < count; ++r) {
    for (int k = 0; k < 100; ++k) {
      if (k > 0 && k % 25 == 0) text += ',';
      state = state * 1103515245u + 12345u;
      char digits[3];
      // Values run from 52 to 112, hex 34 to 70, so two digits and the terminator fill the three
      // chars exactly. The shift takes high bits, since the low bits of such a generator repeat
      // quickly.
      std::snprintf(digits, sizeof digits, "%02X", 52 + (state >> 16) % 61);
      text += digits;
    }
    text += "\r\n";
  }
  return text;
}

// A file in memory that the loader can open by name.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& bytes) : fd_(memfd_create("landscape", 0)) {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() { close(fd_); }
  LandscapeLocation location() const {
    // Opening this path on Linux gives a new file description with its own offset at 0, so every
    // load starts at the first byte although writing left fd_ at the end. The path works only
    // while this object lives.
    return {LandscapeLocation::Kind::path, "/proc/self/fd/" + std::to_string(fd_)};
  }

 private:
  int fd_;
};

void load(benchmark::State& state, const std::string& bytes, LoadingOptions options = {}) {
  MemoryFile file(bytes);
  for (auto _ : state) {
    RunTime run_time;
    run_time.strings.obtain();
    MemoryDisplay display;
    Screen screen(display, run_time.standard_output);
    run_time.landscape_location = file.location();
    Viewer viewer(run_time, screen);
    viewer.loading = options;
    benchmark::DoNotOptimize(load_landscape(viewer));
    run_time.landscape_file.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void BM_LoadWellFormed(benchmark::State& state) { load(state, well_formed_records(32767)); }
// The same records, every one through the field reader.
void BM_LoadWellFormedFieldReaderOnly(benchmark::State& state) {
  load(state, well_formed_records(32767), {.plain_record_path = false});
}
void BM_LoadNulRun(benchmark::State& state) { load(state, std::string(64 << 20, '\0')); }
void BM_LoadLfRun(benchmark::State& state) { load(state, std::string(64 << 20, '\n')); }

void BM_ReadFieldsWellFormed(benchmark::State& state) {
  std::string bytes = well_formed_records(32767);
  for (auto _ : state) {
    MemoryByteSource source(bytes);
    FieldReader reader(source);
    try {
      // The loop has no exit of its own: a RunTimeError from read_field ends it, and the next
      // iteration starts over with a new source.
      for (;;) benchmark::DoNotOptimize(reader.read_field().size());
    } catch (const RunTimeError&) {
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

// A full screen of landscape with specks, redrawn before every pass.
void draw_landscape(Screen& screen) {
  // Reseeding on each call gives every pass the same picture.
  unsigned state = 7;
  for (std::int16_t y = 0; y < screen_height; ++y) {
    for (std::int16_t x = 100; x < 300; x += 2) {
      state = state * 1103515245u + 12345u;
      // About one pair of pixels in 50 is a speck of 200; the rest follow a slope plus noise of 0
      // to 8. At x = 100, y = 0 the slope gives 60 + 12, so the pair gets 72 to 80.
      int value = (state >> 16) % 50 == 0 ? 200 : 60 + (x + y) / 8 + static_cast<int>((state >> 20) % 9);
      screen.write_pixel(x, y, static_cast<std::int16_t>(value));
      screen.write_pixel(static_cast<std::int16_t>(x + 1), y, static_cast<std::int16_t>(value));
    }
  }
}

template <void (*pass)(Screen&, std::int16_t)>
void BM_Pass(benchmark::State& state) {
  StandardOutput output;
  MemoryDisplay display;
  Screen screen(display, output);
  screen.set_graphics_mode();
  auto last_row = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    // The redraw is kept off the clock, so only the pass is timed.
    state.PauseTiming();
    draw_landscape(screen);
    state.ResumeTiming();
    pass(screen, last_row);
  }
}

}  // namespace

BENCHMARK(BM_ReadFieldsWellFormed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWellFormed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWellFormedFieldReaderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNulRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLfRun)->Unit(benchmark::kMillisecond);
// Each Arg makes a separate run and reaches the pass as last_row.
BENCHMARK(BM_Pass<despeckle_pass>)->Name("BM_Despeckle")->Arg(199)->Arg(32766)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pass<smoothing_pass>)->Name("BM_Smoothing")->Arg(197)->Arg(32764)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
