/*
 * Reads a palette PNG through libpng into plain vectors, so that two pictures can be compared by
 * size, palette and indexes. A failure is returned in `problem`, with `valid` left false.
 */
#include "tests/png_reader.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace keldoran::testing {

IndexedPng read_indexed_png(const std::string& path) {
  IndexedPng image;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    image.problem = "cannot open " + path;
    return image;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by a long jump; nothing here needs unwinding.
  if (setjmp(png_jmpbuf(png))) {
    // An error may strike halfway through the reading, so the fields filled so far are dropped.
    image = IndexedPng{};
    image.problem = "not a readable PNG";
  } else {
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    image.colour_type = png_get_color_type(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
      for (int i = 0; i < count; ++i) image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    }
    image.indexes.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    // Each row is read straight to its place, one byte a pixel: in a picture 640 wide, row 2
    // starts at index 1280.
    for (int y = 0; y < image.height; ++y) png_read_row(png, &image.indexes[static_cast<std::size_t>(y) * image.width], nullptr);
    png_read_end(png, nullptr);
    image.valid = true;
  }
  // Both the normal path and the error path arrive here, so the structures and the file are
  // released once in either case.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return image;
}

// Two unreadable files do not count as the same picture, even though their fields are equal.
bool same_picture(const IndexedPng& a, const IndexedPng& b) {
  return a.valid && b.valid && a.width == b.width && a.height == b.height && a.palette == b.palette &&
         a.indexes == b.indexes;
}

}  // namespace keldoran::testing
