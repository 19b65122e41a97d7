/*
 * Reads a TIFF through libtiff and hands its rows to the sink as levels. read_tiff opens the file,
 * fills a Layout from its tags and refuses unsupported kinds before any pixel is decoded. TiffRows
 * then delivers strips and tiles alike as whole rows, and sample_value turns each stored sample
 * into a number. Unsigned pictures take one pass; elevations take two, the first to find their
 * range, the second to make levels of it. libtiff's errors land in a TiffProblem, which
 * unreadable() turns into the failure message.
 */
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "programs/encode/elevation_levels.hpp"
#include "cli/tool_main.hpp"
#include "programs/encode/end_request.hpp"
#include "programs/encode/picture_formats.hpp"

namespace keldoran {

namespace {

// No single buffer libtiff makes may be larger, nor the tile and the band
// of tiles this reader holds together: a strip or tile that claims more is
// refused before anything is allocated for it.
constexpr tmsize_t largest_buffer = 8 << 20;

// libtiff reads GDAL's no-data tag only once told of it, through the
// extender every opened file passes through.
struct TiffTagState {
  std::once_flag registered;
  // The extender that was set before ours; libtiff holds just one, so add_gdal_tags has to call it
  // on.
  TIFFExtendProc earlier = nullptr;
};

TiffTagState tag_state;

void add_gdal_tags(TIFF* tiff) {
  // With no count passed, TIFFGetField hands this tag back as a plain character pointer.
  static const TIFFFieldInfo no_data{TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
                                     const_cast<char*>("GDALNoDataValue")};
  TIFFMergeFieldInfo(tiff, &no_data, 1);
  if (tag_state.earlier != nullptr) tag_state.earlier(tiff);
}

struct TiffProblem {
  char message[256] = "";
};

// Returning 1 tells libtiff the error is dealt with, so its global handler does not print it as
// well.
int on_tiff_error(TIFF*, void* user_data, const char*, const char* format, va_list arguments) {
  auto* problem = static_cast<TiffProblem*>(user_data);
  // The first error says what went wrong; later ones follow from it.
  if (problem->message[0] == '\0') std::vsnprintf(problem->message, sizeof problem->message, format, arguments);
  return 1;
}

int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes the file and frees the options on every way out, exceptions included. TIFFClose also
// closes the descriptor.
struct TiffGuard {
  TIFF* tiff = nullptr;
  TIFFOpenOptions* options = nullptr;
  ~TiffGuard() {
    if (tiff != nullptr) TIFFClose(tiff);
    if (options != nullptr) TIFFOpenOptionsFree(options);
  }
};

enum class SampleKind { unsigned_level, elevation };

struct Layout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, samples = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  bool tiled = false;
  std::uint32_t tile_width = 0, tile_height = 0;
  // The step from one pixel to the next, extra samples such as alpha included: four 16-bit samples
  // take 8 bytes.
  std::size_t pixel_bytes() const { return static_cast<std::size_t>(samples) * bits / 8; }
};

// One stored sample as a number.
double sample_value(const std::uint8_t* at, const Layout& layout) {
  // Format and bits make one key: signed 16-bit is 2 * 100 + 16 = 216. The default is 64-bit
  // floating point, as read_tiff has refused every other kind by then. libtiff has already put the
  // bytes in the machine's order; memcpy is used because a pixel need not be aligned. A double
  // holds all these kinds exactly.
  switch (layout.format * 100 + layout.bits) {
    case SAMPLEFORMAT_UINT * 100 + 8:
      return at[0];
    case SAMPLEFORMAT_UINT * 100 + 16: {
      std::uint16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    case SAMPLEFORMAT_INT * 100 + 16: {
      std::int16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    case SAMPLEFORMAT_INT * 100 + 32: {
      std::int32_t v;
      std::memcpy(&v, at, 4);
      return v;
    }
    case SAMPLEFORMAT_IEEEFP * 100 + 32: {
      float v;
      std::memcpy(&v, at, 4);
      return v;
    }
    default: {
      double v;
      std::memcpy(&v, at, 8);
      return v;
    }
  }
}

// Gives rows in the same form whether the file is in strips or tiles. each() may be run more than
// once, as elevations need.
class TiffRows {
 public:
  TiffRows(TIFF* tiff, const Layout& layout, const std::string& name, TiffProblem& problem)
      : tiff_(tiff), layout_(layout), name_(name), problem_(problem) {}

  // Calls `take` with every row's bytes, top to bottom.
  void each(const std::function<void(std::uint32_t, const std::uint8_t*)>& take) {
    if (!layout_.tiled) {
      const std::size_t row_bytes = layout_.width * layout_.pixel_bytes();
      std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff_)));
      // The callback reads row_bytes from the buffer, so a shorter libtiff scanline must stop
      // here.
      if (row.size() < row_bytes) unreadable();
      for (std::uint32_t y = 0; y < layout_.height; ++y) {
        if (TIFFReadScanline(tiff_, row.data(), y, 0) < 0) unreadable();
        take(y, row.data());
        end_if_asked();
      }
      return;
    }
    const tmsize_t tile_bytes = TIFFTileSize(tiff_);
    const std::size_t tile_row_bytes = layout_.tile_width * layout_.pixel_bytes();
    // Rounded up, so a partly used last tile counts: 1000 columns in tiles of 256 make (1000 +
    // 255) / 256 = 4. Band rows are then 1024 pixels long, and the callback uses the first 1000.
    const std::size_t across = (layout_.width + layout_.tile_width - 1) / layout_.tile_width;
    const std::size_t band_bytes = across * tile_row_bytes * layout_.tile_height;
    // The last test keeps the copying below inside the tile buffer.
    if (tile_bytes <= 0 || band_bytes + static_cast<std::size_t>(tile_bytes) > static_cast<std::size_t>(largest_buffer) ||
        static_cast<std::size_t>(tile_bytes) < tile_row_bytes * layout_.tile_height) {
      fail(name_ + ": its tiles of " + std::to_string(layout_.tile_width) + " by " +
             std::to_string(layout_.tile_height) + " pixels are too large to read");
    }
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tile_bytes));
    std::vector<std::uint8_t> band(band_bytes);
    // A picture row crosses every tile of its band, so no row can go out until the whole band has
    // been read.
    for (std::uint32_t top = 0; top < layout_.height; top += layout_.tile_height) {
      for (std::size_t column = 0; column < across; ++column) {
        auto left = static_cast<std::uint32_t>(column * layout_.tile_width);
        // libtiff wants the pixel position of the tile's corner, not its number.
        if (TIFFReadTile(tiff_, tile.data(), left, top, 0, 0) < 0) unreadable();
        for (std::uint32_t line = 0; line < layout_.tile_height; ++line) {
          std::memcpy(band.data() + (line * across + column) * tile_row_bytes, tile.data() + line * tile_row_bytes,
                      tile_row_bytes);
        }
        end_if_asked();
      }
      // Bottom tiles are stored at full height; the second test drops their padding. At 600 rows
      // and tiles of 256, the last band starts at 512 and gives 88 rows.
      for (std::uint32_t line = 0; line < layout_.tile_height && top + line < layout_.height; ++line) {
        take(top + line, band.data() + line * across * tile_row_bytes);
      }
    }
  }

  [[noreturn]] void unreadable() {
    end_if_asked();
    // Leaving off the first letter matches the words with either a capital or a small "o".
    if (std::strstr(problem_.message, "ut of memory") != nullptr) throw std::bad_alloc{};
    fail(name_ + ": not a readable TIFF picture (" +
           (problem_.message[0] != '\0' ? problem_.message : "unreadable data") + ")");
  }

 private:
  TIFF* tiff_;
  // A reference, not a copy: read_tiff makes this object before it has filled the layout.
  const Layout& layout_;
  const std::string& name_;
  TiffProblem& problem_;
};

}  // namespace

void read_tiff(ByteSource& source, LevelSource level_source, RowSink& sink) {
  const std::string& name = source.name();
  // Must happen once only: a second time, `earlier` would be add_gdal_tags itself, which would
  // then call itself without end.
  std::call_once(tag_state.registered, [] { tag_state.earlier = TIFFSetTagExtender(add_gdal_tags); });
  // Declared before the guard so that it is destroyed after it; libtiff may still report an error
  // into it while closing.
  TiffProblem problem;
  TiffGuard guard;
  guard.options = TIFFOpenOptionsAlloc();
  if (guard.options == nullptr) throw std::bad_alloc{};
  TIFFOpenOptionsSetMaxSingleMemAlloc(guard.options, largest_buffer);
  TIFFOpenOptionsSetErrorHandlerExtR(guard.options, on_tiff_error, &problem);
  TIFFOpenOptionsSetWarningHandlerExtR(guard.options, on_tiff_warning, nullptr);
  int fd = source.reopenable_descriptor();
  // "m": read, never map, so a file changed meanwhile cannot fault us.
  guard.tiff = TIFFFdOpenExt(fd, "picture", "rm", guard.options);
  Layout layout;
  TiffRows rows(guard.tiff, layout, name, problem);
  if (guard.tiff == nullptr) {
    // A failed open leaves the descriptor with us; after a successful one TIFFClose takes care of
    // it.
    close(fd);
    rows.unreadable();
  }
  TIFF* tiff = guard.tiff;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) != 1 ||
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) != 1) {
    rows.unreadable();
  }
  // Absent tags give the standard's defaults. A file without a bit depth counts as 1 bit, which
  // the kind check below refuses.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric) != 1) layout.photometric = PHOTOMETRIC_MINISBLACK;
  layout.tiled = TIFFIsTiled(tiff) != 0;
  if (layout.tiled) {
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.tile_width);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.tile_height);
    if (layout.tile_width == 0 || layout.tile_height == 0) rows.unreadable();
  }

  const int kind_code = layout.format * 100 + layout.bits;
  const bool known_kind = kind_code == SAMPLEFORMAT_UINT * 100 + 8 || kind_code == SAMPLEFORMAT_UINT * 100 + 16 ||
                          kind_code == SAMPLEFORMAT_INT * 100 + 16 || kind_code == SAMPLEFORMAT_INT * 100 + 32 ||
                          kind_code == SAMPLEFORMAT_IEEEFP * 100 + 32 || kind_code == SAMPLEFORMAT_IEEEFP * 100 + 64;
  // More than three samples are allowed; those after the first three are stepped over.
  const bool colour = layout.photometric == PHOTOMETRIC_RGB && layout.samples >= 3;
  const bool grey = (layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE) &&
                    layout.samples >= 1;
  // Separate planes are refused only with several samples, since a single plane lies in memory
  // just as contiguous pixels do.
  if (!known_kind || (!colour && !grey) || (layout.planar != PLANARCONFIG_CONTIG && layout.samples > 1) ||
      (colour && layout.format != SAMPLEFORMAT_UINT)) {
    const char* format = layout.format == SAMPLEFORMAT_IEEEFP ? "floating-point"
                         : layout.format == SAMPLEFORMAT_INT  ? "signed"
                                                              : "unsigned";
    fail(name + ": its TIFF pixels (" + std::to_string(layout.samples) + " " + format + " sample" +
         (layout.samples == 1 ? "" : "s") + " of " + std::to_string(layout.bits) +
         " bits) are of a kind keldoran-encode does not read; it reads grey (8 or 16-bit unsigned, 16 or 32-bit "
         "signed, 32 or 64-bit floating point) and 8 or 16-bit RGB");
  }
  if (layout.width == 0 || layout.height == 0 || layout.width > widest_picture || layout.height > tallest_picture) {
    fail(name + " is " + std::to_string(layout.width) + " by " + std::to_string(layout.height) +
           " pixels, more than keldoran-encode reads");
  }
  const SampleKind kind = layout.format == SAMPLEFORMAT_UINT ? SampleKind::unsigned_level : SampleKind::elevation;
  if (level_source == LevelSource::index) {
    // Elevations are put to the check as 32 bits, even 16-bit ones, so that they are not taken for
    // 16-bit grey.
    check_index_source(name, kind == SampleKind::elevation ? 32 : layout.bits, colour);
  }

  PictureSize shape{static_cast<int>(layout.width), static_cast<int>(layout.height),
                     kind == SampleKind::elevation || layout.bits == 16 ? 65535u : 255u};
  const std::size_t sample_bytes = layout.bits / 8;
  const bool inverted = layout.photometric == PHOTOMETRIC_MINISWHITE;
  ElevationSpan span;
  if (kind == SampleKind::elevation) {
    const char* no_data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_GDAL_NODATA, &no_data) == 1 && no_data != nullptr) {
      char* end = nullptr;
      double value = std::strtod(no_data, &end);
      // `end` moves only if a number was found: "-9999" sets the value, while text with no number
      // leaves the span as it was.
      if (end != no_data) span.no_data = value;
    }
    // First pass: no elevation can be given a level until the lowest and highest of the whole
    // picture are known.
    rows.each([&](std::uint32_t, const std::uint8_t* row) {
      for (std::uint32_t x = 0; x < layout.width; ++x) span.take(sample_value(row + x * layout.pixel_bytes(), layout));
    });
    // Reloads the directory so that the second pass starts afresh. The no-data text belongs to the
    // old directory, which is why it was made a number before this.
    if (TIFFSetDirectory(tiff, 0) != 1) rows.unreadable();
  }
  sink.begin(shape);
  std::vector<std::uint16_t> levels(layout.width);
  rows.each([&](std::uint32_t y, const std::uint8_t* row) {
    for (std::uint32_t x = 0; x < layout.width; ++x) {
      const std::uint8_t* pixel = row + x * layout.pixel_bytes();
      std::uint32_t level;
      if (kind == SampleKind::elevation) {
        double value = sample_value(pixel, layout);
        level = span.level(value);
        // Only real ground is turned over: its lowest point goes from 0 to 65535, while missing
        // samples keep the level the span gave them.
        if (inverted && span.is_ground(value)) level = 65535 - level;
      } else if (colour) {
        level = luma(static_cast<std::uint32_t>(sample_value(pixel, layout)),
                     static_cast<std::uint32_t>(sample_value(pixel + sample_bytes, layout)),
                     static_cast<std::uint32_t>(sample_value(pixel + 2 * sample_bytes, layout)));
      } else {
        level = static_cast<std::uint32_t>(sample_value(pixel, layout));
        // Here a stored 0 means white: in an 8-bit picture it becomes 255, and 255 becomes 0.
        if (inverted) level = shape.full_level - level;
      }
      levels[x] = static_cast<std::uint16_t>(level);
    }
    sink.row(static_cast<int>(y), levels.data());
  });
}

}  // namespace keldoran
