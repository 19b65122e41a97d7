/*
 * Reads a square SRTM height file and hands it on as 16-bit levels. The size of the file alone
 * tells the side, as the samples come without a header. The file is read twice, by position: the
 * first pass finds the span of heights, and only then does the sink get the picture's size and, in
 * the second pass, its rows.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "programs/encode/elevation_levels.hpp"
#include "cli/tool_main.hpp"
#include "programs/encode/end_request.hpp"
#include "programs/encode/picture_formats.hpp"
#include "runtime/platform/descriptors.hpp"

namespace keldoran {

namespace {

// The two sizes SRTM height files come in: a degree square of 3 or 1
// arc-second samples, rows and columns overlapping their neighbours by one.
constexpr int known_sides[] = {1201, 3601};
// A void in the survey.
constexpr double no_data = -32768;

// Closes the descriptor on every way out of its scope, exceptions included.
struct Descriptor {
  int fd;
  ~Descriptor() { close(fd); }
};

}  // namespace

void read_hgt(ByteSource& source, LevelSource level_source, RowSink& sink) {
  const std::string& name = source.name();
  // Heights are 16 bits wide, so this call refuses --index before anything is read.
  if (level_source == LevelSource::index) check_index_source(name, 16, false);
  Descriptor file{source.reopenable_descriptor()};
  struct stat status {};
  if (fstat(file.fd, &status) != 0) fail(name + ": " + system_text(errno));
  int side = 0;
  for (int known : known_sides) {
    if (status.st_size == static_cast<off_t>(2) * known * known) side = known;
  }
  if (side == 0) {
    fail(name + " holds " + std::to_string(status.st_size) +
           " bytes; an SRTM height file is 1201 by 1201 or 3601 by 3601 samples of 2 bytes");
  }
  const std::size_t row_bytes = static_cast<std::size_t>(side) * 2;
  std::vector<std::uint8_t> row(row_bytes);
  // Fills the one row buffer that height_at looks into, going on after short reads, so it has to
  // run before the heights of row y are asked for.
  auto read_row = [&](int y) {
    std::size_t done = 0;
    while (done < row_bytes) {
      long got = read_at(file.fd, row.data() + done, row_bytes - done,
                         static_cast<std::int64_t>(y) * static_cast<std::int64_t>(row_bytes) +
                             static_cast<std::int64_t>(done));
      if (got < 0 && errno == EINTR) {
        end_if_asked();
        continue;
      }
      if (got <= 0) fail(name + ": " + (got < 0 ? system_text(errno) : "cut short while read"));
      done += static_cast<std::size_t>(got);
    }
    end_if_asked();
  };
  // Big-endian signed metres.
  auto height_at = [&](int x) {
    const std::uint32_t stored = stored_sample(row.data() + 2 * static_cast<std::size_t>(x), 2);
    // The 16-bit cast restores the sign: 0xFFFF is -1 and 0x8000 is -32768, the void.
    return static_cast<double>(static_cast<std::int16_t>(stored));
  };
  ElevationSpan span;
  span.no_data = no_data;
  for (int y = 0; y < side; ++y) {
    read_row(y);
    for (int x = 0; x < side; ++x) span.take(height_at(x));
  }
  sink.begin(PictureSize{side, side, 65535});
  std::vector<std::uint16_t> levels(static_cast<std::size_t>(side));
  for (int y = 0; y < side; ++y) {
    read_row(y);
    // With ground from 100 to 300 metres, 200 gives 0.5 * 65535 = 32767.5, rounded to 32768.
    for (int x = 0; x < side; ++x) levels[static_cast<std::size_t>(x)] = span.level(height_at(x));
    sink.row(y, levels.data());
  }
}

}  // namespace keldoran
