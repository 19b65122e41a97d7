#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "cli/tool_main.hpp"
#include "programs/encode/end_request.hpp"
#include "programs/encode/picture_formats.hpp"

namespace keldoran {

namespace {

// A row of the widest kind (16-bit colour with alpha) stays small, and
// nothing but the pixels is ever held.
constexpr png_uint_32 widest_png = 65536;
constexpr png_alloc_size_t largest_chunk = 1u << 20;
constexpr png_uint_32 most_cached_chunks = 128;
// An interlaced picture is complete only after its last pass, so it is held
// whole, up to this size.
constexpr std::size_t largest_interlaced_bytes = 32u << 20;

// Everything libpng's error handler touches; plain data, so a long jump
// back to a step leaves nothing half destroyed.
struct PngReading {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ByteSource* source = nullptr;
  // What the source threw, kept until libpng's frames are left.
  std::exception_ptr source_problem;
  char message[256] = "";
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* reading = static_cast<PngReading*>(png_get_error_ptr(png));
  std::snprintf(reading->message, sizeof reading->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are about chunks this tool never uses (colour profiles, text,
// damaged ancillary chunks); the pixels are still read in full.
void on_png_warning(png_structp, png_const_charp) {}

void on_png_read(png_structp png, png_bytep into, png_size_t count) {
  auto* reading = static_cast<PngReading*>(png_get_io_ptr(png));
  // Nothing may be thrown through libpng's frames: the source's own problem
  // is kept and thrown again once libpng has been left.
  std::size_t got = 0;
  try {
    got = reading->source->read(into, count);
  } catch (...) {
    reading->source_problem = std::current_exception();
  }
  if (got != count) png_error(png, "Read Error");
}

// Runs one libpng step; false when libpng met an error in it. The step
// holds no object that a long jump out of it would fail to destroy.
template <typename Step>
bool png_step(PngReading& reading, const Step& step) {
  if (setjmp(png_jmpbuf(reading.png)) != 0) return false;
  step();
  return true;
}

struct ReadingGuard {
  PngReading& reading;
  ~ReadingGuard() { png_destroy_read_struct(&reading.png, reading.info != nullptr ? &reading.info : nullptr, nullptr); }
};

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
};

// After the transformations: how one row lies in memory.
struct RowShape {
  int passes = 1;
  std::size_t channels = 1;
  std::size_t bytes_per_channel = 1;
  std::size_t row_bytes = 0;
};

struct Palette {
  std::vector<std::uint16_t> lumas;
  int entries = 0;
};

}  // namespace

void read_png(ByteSource& source, LevelSource level_source, RowSink& sink) {
  const std::string& name = source.name();
  PngReading reading;
  reading.source = &source;
  reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_png_error, on_png_warning);
  if (reading.png == nullptr) throw std::bad_alloc{};
  ReadingGuard guard{reading};
  png_set_user_limits(reading.png, widest_png, tallest_picture);
  png_set_chunk_malloc_max(reading.png, largest_chunk);
  png_set_chunk_cache_max(reading.png, most_cached_chunks);
  // Text, profiles and every other chunk libpng may skip are never kept.
  png_set_keep_unknown_chunks(reading.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  auto unreadable = [&] {
    if (reading.source_problem) std::rethrow_exception(reading.source_problem);
    end_if_asked();
    if (std::strcmp(reading.message, "Out of memory") == 0) throw std::bad_alloc{};
    fail(name + ": not a readable PNG picture (" + reading.message + ")");
  };

  Header header;
  RowShape shape;
  Palette palette;
  bool read = png_step(reading, [&] {
    reading.info = png_create_info_struct(reading.png);
    if (reading.info == nullptr) png_error(reading.png, "Out of memory");
    png_set_read_fn(reading.png, &reading, on_png_read);
    png_read_info(reading.png, reading.info);
    png_get_IHDR(reading.png, reading.info, &header.width, &header.height, &header.bit_depth, &header.colour_type,
                 nullptr, nullptr, nullptr);
    if (header.colour_type == PNG_COLOR_TYPE_PALETTE) {
      png_colorp colours = nullptr;
      if (png_get_PLTE(reading.png, reading.info, &colours, &palette.entries) == 0) palette.entries = 0;
      for (int i = 0; i < palette.entries; ++i) {
        palette.lumas.push_back(static_cast<std::uint16_t>(luma(colours[i].red, colours[i].green, colours[i].blue)));
      }
    }
  });
  if (!read) unreadable();
  const bool indexed = header.colour_type == PNG_COLOR_TYPE_PALETTE;
  if (level_source == LevelSource::index && !indexed) {
    check_index_source(name, header.bit_depth, (header.colour_type & PNG_COLOR_MASK_COLOR) != 0);
  }
  read = png_step(reading, [&] {
    // Palette pictures are read as their indexes, which are checked against
    // the palette; small grey depths are widened to the full 0..255 unless
    // taken as stored.
    if (indexed || level_source == LevelSource::index) {
      png_set_packing(reading.png);
    } else if (header.bit_depth < 8) {
      png_set_expand_gray_1_2_4_to_8(reading.png);
    }
    png_set_strip_alpha(reading.png);
    shape.passes = png_set_interlace_handling(reading.png);
    png_read_update_info(reading.png, reading.info);
    shape.channels = png_get_channels(reading.png, reading.info);
    shape.row_bytes = png_get_rowbytes(reading.png, reading.info);
  });
  if (!read) unreadable();
  shape.bytes_per_channel = shape.row_bytes / (header.width * shape.channels);

  PictureSize picture{static_cast<int>(header.width), static_cast<int>(header.height), 255};
  if (shape.bytes_per_channel == 2) picture.full_level = 65535;
  if (level_source == LevelSource::index) picture.full_level = (1u << header.bit_depth) - 1;
  if (indexed && level_source == LevelSource::grey) picture.full_level = 255;
  if (shape.passes > 1 && shape.row_bytes * header.height > largest_interlaced_bytes) {
    fail(name + " is an interlaced picture of " + std::to_string(header.width) + " by " +
           std::to_string(header.height) + " pixels; interlaced pictures are held whole, at most " +
           std::to_string(largest_interlaced_bytes >> 20) + " MB");
  }
  sink.begin(picture);

  const std::size_t held_rows = shape.passes > 1 ? header.height : 1;
  std::vector<png_byte> rows(held_rows * shape.row_bytes);
  std::vector<std::uint16_t> levels(header.width);
  auto row_at = [&](std::size_t y) { return rows.data() + (held_rows > 1 ? y : 0) * shape.row_bytes; };
  auto hand_over = [&](png_uint_32 y) {
    const png_byte* row = row_at(y);
    if (shape.channels == 1 && shape.bytes_per_channel == 1 && !indexed) {
      std::copy(row, row + header.width, levels.begin());
      sink.row(static_cast<int>(y), levels.data());
      return;
    }
    const std::size_t pixel_bytes = shape.channels * shape.bytes_per_channel;
    for (png_uint_32 x = 0; x < header.width; ++x) {
      const png_byte* pixel = row + x * pixel_bytes;
      std::uint32_t level = stored_sample(pixel, shape.bytes_per_channel);
      if (indexed) {
        if (static_cast<int>(level) >= palette.entries) {
          fail(name + ": row " + std::to_string(y) + ", column " + std::to_string(x) + " has palette index " +
                 std::to_string(level) + ", past the " + std::to_string(palette.entries) + " colours of its palette");
        }
        if (level_source == LevelSource::grey) level = palette.lumas[level];
      } else if (shape.channels >= 3) {
        level = luma(level, stored_sample(pixel + shape.bytes_per_channel, shape.bytes_per_channel),
                     stored_sample(pixel + 2 * shape.bytes_per_channel, shape.bytes_per_channel));
      }
      levels[x] = static_cast<std::uint16_t>(level);
    }
    sink.row(static_cast<int>(y), levels.data());
  };
  for (int pass = 0; pass < shape.passes; ++pass) {
    for (png_uint_32 y = 0; y < header.height; ++y) {
      if (!png_step(reading, [&] { png_read_row(reading.png, row_at(y), nullptr); })) unreadable();
      if (held_rows == 1) hand_over(y);
      end_if_asked();
    }
  }
  if (held_rows > 1) {
    for (png_uint_32 y = 0; y < header.height; ++y) hand_over(y);
  }
  if (!png_step(reading, [&] { png_read_end(reading.png, nullptr); })) unreadable();
}

}  // namespace keldoran
