/*
 * Reads a PGM or PPM stream and passes it on as rows of levels, holding one row at a time.
 * read_pnm takes the two magic bytes, then draws width, height and maximum value, in that order,
 * from one HeaderReader, which eats the stream byte by byte. Plain pictures go on drawing their
 * samples from that same reader; binary ones switch to block reads at the byte after the maximum
 * value. Header problems fail before the sink's begin(), a bad sample only after earlier rows have
 * gone out.
 */
#include <cctype>
#include <string>
#include <vector>

#include "cli/tool_main.hpp"
#include "programs/encode/end_request.hpp"
#include "programs/encode/picture_formats.hpp"

namespace keldoran {

namespace {

// The header's whole numbers, with the white space and comments between
// them; a number too long for the header's limits is refused as it comes.
class HeaderReader {
 public:
  explicit HeaderReader(ByteSource& source) : source_(source) {}

  std::uint32_t number(const char* what, std::uint32_t most) {
    int byte = source_.read_byte();
    // A comment runs up to its line end, which the next turn skips as white space. The end of the
    // file gives a negative byte, which must not reach isspace.
    while (byte == '#' || (byte >= 0 && std::isspace(byte))) {
      if (byte == '#') {
        while (byte >= 0 && byte != '\n' && byte != '\r') byte = source_.read_byte();
      } else {
        byte = source_.read_byte();
      }
    }
    if (byte < '0' || byte > '9') bad(what);
    std::uint64_t value = 0;
    while (byte >= '0' && byte <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(byte - '0');
      // Checked at every digit, so the 64-bit value cannot overflow however long the digits run:
      // with a limit of 65535, "70000" is refused at its fifth digit.
      if (value > most) {
        fail(source_.name() + ": its " + what + " is more than keldoran-encode reads (at most " +
               std::to_string(most) + ")");
      }
      byte = source_.read_byte();
    }
    // One white-space byte ends a number; after the last one the samples
    // begin at once.
    if (byte >= 0 && !std::isspace(byte)) bad(what);
    if (byte < 0) bad(what);
    return static_cast<std::uint32_t>(value);
  }

  [[noreturn]] void bad(const char* what) {
    end_if_asked();
    fail(source_.name() + ": not a readable PGM/PPM picture (no valid " + std::string(what) + ")");
  }

 private:
  ByteSource& source_;
};

}  // namespace

void read_pnm(ByteSource& source, LevelSource level_source, RowSink& sink) {
  char magic[2];
  source.read_exactly(magic, 2, "header");
  const bool plain = magic[1] == '2' || magic[1] == '3';
  const bool colour = magic[1] == '3' || magic[1] == '6';
  HeaderReader header(source);
  std::uint32_t width = header.number("width", widest_picture);
  std::uint32_t height = header.number("height", tallest_picture);
  std::uint32_t most = header.number("maximum value", 65535);
  if (width == 0 || height == 0 || most == 0) header.bad(width == 0 ? "width" : height == 0 ? "height" : "maximum value");
  if (level_source == LevelSource::index) check_index_source(source.name(), most > 255 ? 16 : 8, colour);

  sink.begin(PictureSize{static_cast<int>(width), static_cast<int>(height), most});
  const std::size_t channels = colour ? 3 : 1;
  const std::size_t sample_bytes = most > 255 ? 2 : 1;
  std::vector<std::uint8_t> bytes(plain ? 0 : width * channels * sample_bytes);
  std::vector<std::uint16_t> levels(width);
  std::uint32_t values[3] = {0, 0, 0};
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!plain) source.read_exactly(bytes.data(), bytes.size(), "pixels");
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < channels; ++c) {
        std::uint32_t value;
        if (plain) {
          value = header.number("sample", 65535);
        } else {
          // In 16-bit colour, the green of pixel 2 lies at byte (2 * 3 + 1) * 2 = 14.
          value = stored_sample(bytes.data() + (x * channels + c) * sample_bytes, sample_bytes);
        }
        // The sink was promised levels up to `most` and may size a table by it. The luma weights
        // add up to 1000, so luma cannot exceed the limit either.
        if (value > most) {
          fail(source.name() + ": row " + std::to_string(y) + ", column " + std::to_string(x) + " holds " +
                 std::to_string(value) + ", more than its maximum value " + std::to_string(most));
        }
        values[c] = value;
      }
      levels[x] = static_cast<std::uint16_t>(colour ? luma(values[0], values[1], values[2]) : values[0]);
    }
    sink.row(static_cast<int>(y), levels.data());
    end_if_asked();
  }
}

}  // namespace keldoran
