/*
 * Enlarges a frame's palette indexes by a whole factor, widens its palette to bytes and has libpng
 * write both to an open stream, which stays open for the caller to close.
 */
#include "tools/png_image.hpp"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace keldoran {

bool write_indexed_png(std::FILE* file, const Frame& frame, int scale, std::string& problem) {
  auto width = static_cast<std::size_t>(screen_width * scale);
  auto height = static_cast<std::size_t>(screen_height * scale);
  std::vector<png_byte> indexes(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // Integer division repeats each pixel over a scale x scale block: at scale 2, output column
      // 5 of row 3 reads screen column 2 of row 1.
      indexes[y * width + x] = frame.pixels[(y / scale) * screen_width + x / scale];
    }
  }
  std::vector<png_byte> colours;
  for (const Rgb6& entry : frame.palette) {
    for (std::uint8_t component : {entry.red, entry.green, entry.blue}) colours.push_back(widen_component(component));
  }

  // libpng's simplified interface writes a palette image from indexes and a
  // colour map, with every entry kept.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = palette_size;
  if (png_image_write_to_stdio(&image, file, 0, indexes.data(), static_cast<png_int_32>(width), colours.data()) == 0) {
    problem = image.message;
    png_image_free(&image);
    return false;
  }
  // libpng's output may still sit in the stream's buffer, so a full disk may show only at this
  // flush.
  if (std::fflush(file) != 0 || std::ferror(file)) {
    problem = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace keldoran
