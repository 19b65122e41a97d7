// make-icon: the program's own screen as its icon. Runs the viewer on a
// landscape without a display and writes the filtered image area (the
// landscape's 200x200 pixels) at SIZE x SIZE as a grey PNG, averaging the
// pixels each icon pixel covers.

#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "headless/headless_run.hpp"
#include "viewer/image_layout.hpp"

namespace {

using namespace keldoran;

constexpr int area_size = 200;

// A source pixel along one axis, and its part of the icon pixel's width or height. The weights for
// one icon pixel add up to 1.
struct Share {
  int source;
  double weight;
};

// The source pixels icon pixel `t` of `size` covers, each with the part of
// it that falls inside.
std::vector<Share> covered(int t, int size) {
  // At size 64 an icon pixel spans 3.125 source pixels. Icon pixel 0 covers 0 to 3.125, so source
  // pixels 0, 1 and 2 weigh 0.32 each and pixel 3 weighs 0.04. Above size 200 the span is shorter
  // than one source pixel, and neighbouring icon pixels share a source.
  double from = static_cast<double>(t) * area_size / size;
  double to = static_cast<double>(t + 1) * area_size / size;
  std::vector<Share> shares;
  for (int s = static_cast<int>(std::floor(from)); s < to && s < area_size; ++s) {
    double part = std::min(to, s + 1.0) - std::max(from, static_cast<double>(s));
    if (part > 0) shares.push_back({s, part / (to - from)});
  }
  return shares;
}

std::vector<std::uint8_t> icon_pixels(const HeadlessRun& run, int size) {
  auto grey = [&](int x, int y) {
    // The run holds the whole screen, so a column of the image area is shifted by
    // first_image_column; rows need no shift.
    std::uint8_t index = run.pixels[static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(first_image_column + x)];
    const Rgb6& colour = run.palette[index];
    return (widen_component(colour.red) + widen_component(colour.green) + widen_component(colour.blue)) / 3.0;
  };
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double sum = 0;
      for (const Share& row : covered(y, size)) {
        // The weight of a source pixel is the product of its row and column shares. These products
        // add up to 1 as well, so an even area keeps its grey level.
        for (const Share& column : covered(x, size)) sum += row.weight * column.weight * grey(column.source, row.source);
      }
      pixels.push_back(static_cast<std::uint8_t>(std::lround(sum)));
    }
  }
  return pixels;
}

bool write_grey_png(const std::string& path, const std::vector<std::uint8_t>& pixels, int size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // An error inside libpng jumps back to this test, so a failed set-up and a failed write are
  // cleaned up by the same lines. The jump buffer is touched only when both structures exist.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(png, const_cast<png_bytep>(&pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size)]));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing writes out what is still buffered, so a full disk may show only here.
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: make-icon LANDSCAPE SIZE OUT.png\n", stderr);
    return 2;
  }
  // Text that is not a number gives 0, which the range check refuses.
  int size = std::atoi(argv[2]);
  if (size < 1 || size > 1024) {
    std::fprintf(stderr, "make-icon: SIZE must be 1..1024, not %s\n", argv[2]);
    return 2;
  }
  HeadlessRun run;
  try {
    run = run_headless({LandscapeLocation::Kind::path, argv[1]}, Phase::smoothing);
  } catch (const RunTimeError& error) {
    std::fprintf(stderr, "make-icon: %s: %.*s\n", argv[1], static_cast<int>(error_text(error.number).size()),
                 error_text(error.number).data());
    return 1;
  }
  if (!write_grey_png(argv[3], icon_pixels(run, size), size)) {
    std::fprintf(stderr, "make-icon: %s: %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  return 0;
}
