#include "programs/encode/picture_reader.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "cli/tool_main.hpp"
#include "cli/output_file.hpp"

namespace keldoran {

namespace {

constexpr int screen_columns = 320;
constexpr int screen_landscape_column = 100;

// Everything libpng's error handler touches; plain data, so a long jump
// back to a step leaves nothing half destroyed.
struct PngReading {
  png_structp png = nullptr;
  png_infop info = nullptr;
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

// Runs one libpng step; false when libpng met an error in it. The step
// holds no object that a long jump out of it would fail to destroy.
template <typename Step>
bool png_step(PngReading& reading, const Step& step) {
  if (setjmp(png_jmpbuf(reading.png)) != 0) return false;
  step();
  return true;
}

struct ReadingGuard {
  std::FILE* file;
  PngReading& reading;
  ~ReadingGuard() {
    png_destroy_read_struct(&reading.png, reading.info != nullptr ? &reading.info : nullptr, nullptr);
    std::fclose(file);
  }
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

void check_header(const std::string& name, const Header& header, LevelSource source) {
  if (header.width != 100 && header.width != 200 && header.width != screen_columns) {
    fail(name + " is " + std::to_string(header.width) +
           " pixels wide; a landscape picture is 100 (a sample a column) or 200 (a pixel pair a sample) "
           "pixels wide, or 320 (a whole screen)");
  }
  if (header.height > static_cast<png_uint_32>(most_landscape_rows)) {
    fail(name + " is " + std::to_string(header.height) + " rows high; a landscape holds at most " +
           std::to_string(most_landscape_rows) + " rows");
  }
  if (source == LevelSource::index) {
    if (header.bit_depth == 16) fail(name + " has 16-bit samples, which cannot be palette indexes; --index takes 8-bit pictures");
    if ((header.colour_type & PNG_COLOR_MASK_COLOR) != 0 && header.colour_type != PNG_COLOR_TYPE_PALETTE) {
      fail(name + " is a colour picture without a palette; --index takes palette or greyscale pictures");
    }
  }
}

// The transformations that leave 8 or 16 bits a channel: indexes and grey
// levels unpacked as they are for --index, otherwise palettes made colour and
// small grey depths widened to the full 0..255.
void choose_transformations(png_structp png, const Header& header, LevelSource source) {
  if (source == LevelSource::index) {
    png_set_packing(png);
  } else if (header.colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  } else if (header.bit_depth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
}

std::uint32_t channel(const png_byte* at, std::size_t bytes_per_channel) {
  return bytes_per_channel == 2 ? (static_cast<std::uint32_t>(at[0]) << 8) | at[1] : at[0];
}

void convert_row(const png_byte* row, const RowShape& shape, int first_column, int width, std::uint16_t* levels) {
  std::size_t pixel_bytes = shape.channels * shape.bytes_per_channel;
  for (int x = 0; x < width; ++x) {
    const png_byte* pixel = row + static_cast<std::size_t>(first_column + x) * pixel_bytes;
    std::uint32_t level = channel(pixel, shape.bytes_per_channel);
    if (shape.channels >= 3) {
      std::uint32_t green = channel(pixel + shape.bytes_per_channel, shape.bytes_per_channel);
      std::uint32_t blue = channel(pixel + 2 * shape.bytes_per_channel, shape.bytes_per_channel);
      level = (299 * level + 587 * green + 114 * blue + 500) / 1000;
    }
    levels[x] = static_cast<std::uint16_t>(level);
  }
}

}  // namespace

Picture read_picture(const std::string& path, LevelSource source) {
  const std::string name = quoted_name(path);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) fail(name + ": " + std::strerror(errno));
  PngReading reading;
  reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_png_error, on_png_warning);
  if (reading.png == nullptr) {
    std::fclose(file);
    fail(name + ": no memory to read it");
  }
  ReadingGuard guard{file, reading};
  // Any size PNG allows reaches our own check, which says what fits.
  png_set_user_limits(reading.png, 0x7fffffff, 0x7fffffff);
  auto unreadable = [&] { fail(name + ": not a readable PNG picture (" + reading.message + ")"); };

  Header header;
  RowShape shape;
  bool read = png_step(reading, [&] {
    reading.info = png_create_info_struct(reading.png);
    if (reading.info == nullptr) png_error(reading.png, "no memory for its header");
    png_init_io(reading.png, file);
    png_read_info(reading.png, reading.info);
    png_get_IHDR(reading.png, reading.info, &header.width, &header.height, &header.bit_depth, &header.colour_type,
                 nullptr, nullptr, nullptr);
  });
  if (!read) unreadable();
  check_header(name, header, source);
  read = png_step(reading, [&] {
    choose_transformations(reading.png, header, source);
    shape.passes = png_set_interlace_handling(reading.png);
    png_read_update_info(reading.png, reading.info);
    shape.channels = png_get_channels(reading.png, reading.info);
    shape.row_bytes = png_get_rowbytes(reading.png, reading.info);
  });
  if (!read) unreadable();
  shape.bytes_per_channel = shape.row_bytes / (header.width * shape.channels);

  Picture picture;
  picture.width = header.width == static_cast<png_uint_32>(screen_columns) ? 200 : static_cast<int>(header.width);
  picture.height = static_cast<int>(header.height);
  picture.first_column = header.width == static_cast<png_uint_32>(screen_columns) ? screen_landscape_column : 0;
  picture.full_level = shape.bytes_per_channel == 2 ? 65535 : 255;
  picture.levels.resize(static_cast<std::size_t>(picture.width) * header.height);

  // An interlaced picture is complete only after its last pass, so it is
  // held whole; any other is read a row at a time.
  const std::size_t held_rows = shape.passes > 1 ? header.height : 1;
  std::vector<png_byte> rows(held_rows * shape.row_bytes);
  auto row_at = [&](std::size_t y) { return rows.data() + (held_rows > 1 ? y : 0) * shape.row_bytes; };
  auto levels_at = [&](std::size_t y) { return picture.levels.data() + y * static_cast<std::size_t>(picture.width); };
  for (int pass = 0; pass < shape.passes; ++pass) {
    for (png_uint_32 y = 0; y < header.height; ++y) {
      if (!png_step(reading, [&] { png_read_row(reading.png, row_at(y), nullptr); })) unreadable();
      if (held_rows == 1) convert_row(row_at(y), shape, picture.first_column, picture.width, levels_at(y));
    }
  }
  if (held_rows > 1) {
    for (png_uint_32 y = 0; y < header.height; ++y) {
      convert_row(row_at(y), shape, picture.first_column, picture.width, levels_at(y));
    }
  }
  if (!png_step(reading, [&] { png_read_end(reading.png, nullptr); })) unreadable();
  return picture;
}

}  // namespace keldoran
