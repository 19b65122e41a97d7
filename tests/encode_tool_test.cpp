/*
 * Runs the keldoran-encode program on pictures built here and judges its landscape file mainly by
 * loading it back through the viewer, so encoder and loader have to agree. Tables pair a way of
 * making the input and its options with a function that gives the expected sample for a row and an
 * index. expect_encoded is the shared path for accepted pictures: encode, check the message, load,
 * compare. The remaining tests cover streams, layouts, refusals, signals and memory limits, where
 * status 0 means done, 1 refused or ended, and 2 wrong usage.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

#include "tests/png_reader.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::ProcessResult;
using testing::TempDir;

const std::string encode = KELDORAN_ENCODE;
const std::string render = KELDORAN_RENDER;

// A picture as its file stores it: one value per channel, a byte each
// below 16 bits (libpng packs small depths), most significant byte first
// for 16 bits.
struct PngPicture {
  // The order of these fields matters: picture_of and grey_picture fill the struct by position.
  // The defaults describe a single row of 100 grey pixels, one of the widths that needs no
  // resampling.
  int width = 100;
  int height = 1;
  int colour_type = PNG_COLOR_TYPE_GRAY;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> bytes;
};

// Greyscale and palette pictures fall to the default: one level or one index per pixel.
int channels_of(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

bool write_png_file(const fs::path& path, const PngPicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The length of one row in `bytes`, which must hold `height` rows of it. A 200-pixel RGBA row at
  // 16 bits takes 200 * 4 * 2 = 1600 bytes; a 1-bit grey row of 100 still takes 100, as small
  // depths are held a byte per pixel.
  std::size_t row_bytes = static_cast<std::size_t>(picture.width) * channels_of(picture.colour_type) *
                          (picture.bit_depth == 16 ? 2 : 1);
  std::vector<png_bytep> rows;
  for (int y = 0; y < picture.height; ++y) {
    // The rows point into the picture's own buffer, so nothing is copied. The const_cast is there
    // for libpng's signature, which takes pointers to non-const bytes.
    rows.push_back(const_cast<png_bytep>(picture.bytes.data()) + static_cast<std::size_t>(y) * row_bytes);
  }
  // Becomes true only after the last libpng call that can jump, so a jump out of any step before
  // it leaves this false.
  bool written = false;
  // libpng reports errors by a long jump; nothing here needs unwinding.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, picture.colour_type,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty()) {
      png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    }
    png_write_info(png, info);
    // Tells libpng that the rows hold one pixel per byte and must be squeezed, so that eight 1-bit
    // pixels go into one byte. Without it the rows would be read as packed already and the picture
    // would come out wrong.
    if (picture.bit_depth < 8) png_set_packing(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    written = true;
  }
  // Reached both after success and after a jump, so the libpng structures and the file are
  // released on either path.
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return written;
}

// Sorted because a directory iterator gives names in no fixed order, and callers compare the whole
// list. Names that start with a dot are listed too, so a hidden temporary file left behind would
// show up.
std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The default phase gives the samples as loaded from the file; Phase::smoothing gives them after
// the viewer's filters, which is how the two are told apart in the test of the default band.
testing::ViewerRun load(const fs::path& landscape, Phase phase = Phase::landscape) {
  return testing::run_viewer_at(LandscapeLocation{LandscapeLocation::Kind::path, landscape.string()}, phase);
}

// One step to the right adds 11 and one step down adds 37, modulo 256, so pattern(1, 2) is 59.
// Since 11 is odd, the 100 values of a row are all different, and a shifted column or row cannot
// pass unnoticed.
int pattern(int row, int k) { return (row * 37 + k * 11) % 256; }

// Colours whose luma is known: (299 R + 587 G + 114 B) / 1000, halves up.
struct KnownColour {
  std::uint8_t red, green, blue;
  int luma;
};
// Green gives 587 * 255 / 1000 = 149.685, so 150, where cutting off the fraction would give 149.
// {10, 20, 30} gives 18.15, so 18.
constexpr KnownColour known_colours[] = {
    {255, 0, 0, 76}, {0, 255, 0, 150}, {0, 0, 255, 29}, {10, 20, 30, 18}, {1, 1, 2, 1}, {255, 255, 255, 255},
};
constexpr int known_count = static_cast<int>(std::size(known_colours));

// One picture and the samples the viewer must show for it. `pixel` gives
// the file's channel values of pixel `column` of `row`.
struct RoundTripCase {
  // `pixel` is asked per picture column, 0 to width - 1, while `sample` is asked per landscape
  // sample k, 0 to 99. In a 200-pixel picture, columns 2k and 2k + 1 therefore belong to sample k.
  const char* name;
  int width;
  int height;
  int colour_type;
  int bit_depth;
  std::vector<std::string> options;
  std::function<std::vector<int>(int row, int column)> pixel;
  std::function<int(int row, int k)> sample;
  std::vector<png_color> palette = {};
  bool interlaced = false;
};

PngPicture picture_of(const RoundTripCase& c) {
  PngPicture picture{c.width, c.height, c.colour_type, c.bit_depth, c.interlaced, c.palette, {}};
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      for (int value : c.pixel(y, x)) {
        // At 16 bits the high byte goes first, so 0x1234 is stored as 0x12, 0x34. The cast on the
        // next line keeps the low eight bits, which is the whole value at smaller depths.
        if (c.bit_depth == 16) picture.bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        picture.bytes.push_back(static_cast<std::uint8_t>(value));
      }
    }
  }
  return picture;
}

// Column 7 of a 200-pixel picture belongs to sample 3, as does column 6, so both pixels of a pair
// get the same value. At other widths a column is its own sample.
int pair_sample(int width, int column) { return width == 200 ? column / 2 : column; }

// Red falls as green rises, so the lumas of these colours stay between about 75 and 77 whatever
// the index. A run that used colours in place of indexes would give nearly one flat level and fail
// the --index cases.
std::vector<png_color> coloured_palette(int entries = 256) {
  std::vector<png_color> palette;
  for (int i = 0; i < entries; ++i) {
    palette.push_back(png_color{static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2), 7});
  }
  return palette;
}

// Palette index i is known_colours[i], so a case can store the index and expect that entry's luma.
std::vector<png_color> known_palette() {
  std::vector<png_color> palette;
  for (const KnownColour& colour : known_colours) palette.push_back(png_color{colour.red, colour.green, colour.blue});
  return palette;
}

// The cases take in PNG's five colour types, grey depths of 1, 4, 8 and 16 bits, and both
// sample-wide and pair-wide pictures. Heights of 199, 200 and 201 stand around the 200 rows of the
// screen, and 32767 is the most a landscape holds.
std::vector<RoundTripCase> round_trip_cases() {
  // Captures the width by value, because the returned function is called long after this one has
  // returned.
  auto grey = [](int width) {
    return [width](int y, int x) { return std::vector<int>{pattern(y, pair_sample(width, x))}; };
  };
  const std::vector<std::string> identity{"--range", "0:255"};
  // The expected band values use whole numbers: 52 + (120 * v + 255) / 510 is 52 + v * 60 / 255
  // rounded with halves up. Level 128 gives 15615 / 510 = 30, so 82; level 255 gives 60, so 112.
  return {
      // By default black and white land on 52 and 112, halves rounded up.
      {"grey8_default_band", 200, 3, PNG_COLOR_TYPE_GRAY, 8, {}, grey(200),
       [](int y, int k) { return 52 + (120 * pattern(y, k) + 255) / 510; }},
      {"grey1_default_band", 100, 2, PNG_COLOR_TYPE_GRAY, 1, {},
       [](int y, int x) { return std::vector<int>{(y + x) % 2}; }, [](int y, int k) { return (y + k) % 2 ? 112 : 52; }},
      {"grey8_one_row", 100, 1, PNG_COLOR_TYPE_GRAY, 8, identity, grey(100), pattern},
      {"grey8_pairs_199_rows", 200, 199, PNG_COLOR_TYPE_GRAY, 8, identity, grey(200), pattern},
      {"grey8_interlaced_200_rows", 100, 200, PNG_COLOR_TYPE_GRAY, 8, identity, grey(100), pattern, {}, true},
      {"grey8_32767_rows", 100, 32767, PNG_COLOR_TYPE_GRAY, 8, identity, grey(100), pattern},
      // 17 times the 4-bit level is the same grey on 0..255.
      {"grey4_widened", 100, 3, PNG_COLOR_TYPE_GRAY, 4, identity,
       [](int y, int x) { return std::vector<int>{(y + x) % 16}; }, [](int y, int k) { return (y + k) % 16 * 17; }},
      // Rounded, not cut to the high byte: s * 257 + 128 is nearest to s.
      {"grey16_rounded", 100, 200, PNG_COLOR_TYPE_GRAY, 16, identity,
       [](int y, int x) { return std::vector<int>{std::min(pattern(y, x) * 257 + 128, 65535)}; }, pattern},
      {"grey16_alpha_ignored", 200, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 16, identity,
       [](int y, int x) { return std::vector<int>{pattern(y, x / 2) * 257 - (pattern(y, x / 2) > 0 ? 128 : 0), x % 3 == 0 ? 0 : 65535}; },
       pattern},
      {"rgb8_luma_201_rows", 100, 201, PNG_COLOR_TYPE_RGB, 8, identity,
       [](int y, int x) {
         // Even columns hold equal channels, whose luma must be the level itself; odd columns hold
         // colours with a known luma. Both kinds stand side by side in one row.
         if (x % 2 == 0) return std::vector<int>{pattern(y, x), pattern(y, x), pattern(y, x)};
         const KnownColour& colour = known_colours[(y + x) % known_count];
         return std::vector<int>{colour.red, colour.green, colour.blue};
       },
       [](int y, int k) { return k % 2 == 0 ? pattern(y, k) : known_colours[(y + k) % known_count].luma; }},
      {"rgba8_pairs_alpha_ignored", 200, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, identity,
       [](int y, int x) {
         // The alpha value changes from column to column, also inside a pair: 0 and 40 in the
         // first one. The pair must still count as equal, because alpha takes no part in the
         // level.
         int s = pattern(y, x / 2);
         return std::vector<int>{s, s, s, (x * 40) % 256};
       },
       pattern},
      {"rgb16_pairs", 200, 3, PNG_COLOR_TYPE_RGB, 16, identity,
       [](int y, int x) {
         // Multiplying by 257 spreads 0..255 exactly over 0..65535 (255 * 257 = 65535), so the
         // luma expected for the 8-bit colour still holds.
         const KnownColour& colour = known_colours[(y + x / 2) % known_count];
         return std::vector<int>{colour.red * 257, colour.green * 257, colour.blue * 257};
       },
       [](int y, int k) { return known_colours[(y + k) % known_count].luma; }},
      {"palette_colours_as_luma", 200, 200, PNG_COLOR_TYPE_PALETTE, 8, identity,
       [](int y, int x) { return std::vector<int>{(y + x / 2) % known_count}; },
       [](int y, int k) { return known_colours[(y + k) % known_count].luma; }, known_palette()},
      {"palette_indexes", 100, 200, PNG_COLOR_TYPE_PALETTE, 8, {"--index"}, grey(100), pattern, coloured_palette()},
      {"palette_4bit_indexes_pairs", 200, 2, PNG_COLOR_TYPE_PALETTE, 4, {"--index"},
       [](int y, int x) { return std::vector<int>{(y + x / 2) % 16}; }, [](int y, int k) { return (y + k) % 16; },
       coloured_palette(16)},
      // A pair's mean rounds its half up; left takes the left pixel.
      {"pairs_mean", 200, 2, PNG_COLOR_TYPE_GRAY, 8, {"--range", "0:255", "--pairs", "mean"},
       [](int y, int x) { return std::vector<int>{std::min(pattern(y, x / 2) + x % 2, 255)}; },
       [](int y, int k) { return std::min(pattern(y, k) + 1, 255); }},
      {"pairs_left", 200, 2, PNG_COLOR_TYPE_GRAY, 8, {"--range", "0:255", "--pairs", "left"},
       [](int y, int x) { return std::vector<int>{x % 2 == 0 ? pattern(y, x / 2) : 255 - pattern(y, x / 2)}; },
       pattern},
      // Black and white land on the band's ends whatever else is there.
      {"range_grey_ramp", 100, 2, PNG_COLOR_TYPE_GRAY, 8, {"--range", "32:159"},
       [](int y, int x) { return std::vector<int>{std::vector<int>{0, 127, 128, 255}[(y + x) % 4]}; },
       [](int y, int k) { return std::vector<int>{32, 95, 96, 159}[(y + k) % 4]; }},
      {"range_16bit", 100, 2, PNG_COLOR_TYPE_GRAY, 16, {"--range", "52:112"},
       [](int y, int x) { return std::vector<int>{std::vector<int>{0, 32767, 32768, 65535}[(y + x) % 4]}; },
       [](int y, int k) { return std::vector<int>{52, 82, 82, 112}[(y + k) % 4]; }},
  };
}

// Encodes `picture` with `options` and checks every sample the viewer
// loads against `sample`.
void expect_encoded(const fs::path& dir, const std::string& picture, const std::vector<std::string>& options,
                    int height, const std::function<int(int, int)>& sample) {
  // With -v the program writes a single line naming output, record count and input, and that line
  // is compared in full below.
  std::vector<std::string> argv{encode, "-v"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {picture, "-o", "land.dat"});
  ProcessResult result = testing::run_process(argv, dir);
  // An ASSERT in a helper returns from the helper alone, so a caller that loops over a table goes
  // on with its next case. The trace set by the caller says which case failed.
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "keldoran-encode: land.dat: " + std::to_string(height) + " records from " + picture + "\n");

  testing::ViewerRun run = load(dir / "land.dat");
  if (height < 32767) {
    // The read that finds no more data ends loading with one more row,
    // which repeats the last record.
    EXPECT_EQ(run.row_count, height + 1);
    EXPECT_EQ(run.outcome.first_trapped_error, 62);
  } else {
    // At the row limit loading stops before a read can run past the end, so there is no repeated
    // extra row and the count equals the height.
    EXPECT_EQ(run.row_count, 32767);
    EXPECT_TRUE(run.outcome.stopped_at_row_limit());
  }
  // The samples are read back from the screen, which has 200 rows; later rows of a taller picture
  // are checked through the row count alone.
  int shown = std::min(height, 200);
  for (int y = 0; y < shown; ++y) {
    for (int k = 0; k < 100; ++k) ASSERT_EQ(run.sample(y, k), sample(y, k)) << "row " << y << " sample " << k;
  }
  // Below 200 rows the repeated row is on the screen as well: a picture of 3 rows fills rows 0 to
  // 2, and row 3 must equal row 2.
  if (height < 200) {
    EXPECT_EQ(run.row(height), run.row(height - 1));
  }
}

TEST(KeldoranEncode, EveryPictureItTakesLoadsBackExactly) {
  for (const RoundTripCase& c : round_trip_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(write_png_file(dir.path() / "pic.png", picture_of(c)));
    expect_encoded(dir.path(), "pic.png", c.options, c.height, c.sample);
  }
}

// A PGM or PPM: binary (P5, P6) or plain (P2, P3), values as given.
std::string pnm_bytes(char kind, int width, int height, int most, const std::vector<int>& values) {
  // The header carries a comment line on purpose, so the reader has to skip it between the kind
  // and the width.
  std::string bytes = "P" + std::string(1, kind) + "\n# made by a test\n" + std::to_string(width) + " " +
                      std::to_string(height) + "\n" + std::to_string(most) + "\n";
  for (int value : values) {
    // The plain kinds are tested first because they write decimal text whatever the maximum: 1000
    // in a P2 file is the text "1000 ", not two bytes.
    if (kind == '2' || kind == '3') {
      bytes += std::to_string(value) + " ";
    } else if (most > 255) {
      // In binary files a maximum above 255 makes each value two bytes, high byte first; 257
      // becomes 1, 1.
      bytes += static_cast<char>(value >> 8);
      bytes += static_cast<char>(value & 0xFF);
    } else {
      bytes += static_cast<char>(value);
    }
  }
  return bytes;
}

// A TIFF as libtiff writes it: strips of `rows_per_strip`, or tiles.
struct TiffPicture {
  // Filled by position in format_cases, so the order of the fields matters. `tile` 0 asks for
  // strips, any other value for square tiles of that side, and an empty `no_data` leaves that tag
  // out.
  int width = 100;
  int height = 1;
  int bits = 8;
  int format = SAMPLEFORMAT_UINT;
  int samples = 1;
  int photometric = PHOTOMETRIC_MINISBLACK;
  int tile = 0;
  int compression = COMPRESSION_NONE;
  std::string no_data;
  // Pixel (x, y)'s sample c.
  std::function<double(int x, int y, int c)> value;
};

// Stores one sample in the machine's own byte order, which is the order libtiff uses for a file
// opened with plain "w". Copying through memcpy keeps this valid for addresses that are not
// aligned for the type.
void put_sample(std::uint8_t* at, const TiffPicture& p, double value) {
  // This branch writes four bytes, so floating-point pictures here need `bits` set to 32.
  // Elevations that are not a number must come this way, since converting them to an integer has
  // no defined result.
  if (p.format == SAMPLEFORMAT_IEEEFP) {
    float v = static_cast<float>(value);
    std::memcpy(at, &v, 4);
  } else if (p.bits == 8) {
    *at = static_cast<std::uint8_t>(value);
  } else if (p.format == SAMPLEFORMAT_INT) {
    auto v = static_cast<std::int16_t>(value);
    std::memcpy(at, &v, 2);
  } else {
    auto v = static_cast<std::uint16_t>(value);
    std::memcpy(at, &v, 2);
  }
}

// Describes the tag to libtiff as text of variable length: the two -1 counts mean variable, and
// the 0 means the caller passes no length along with the string. An unregistered tag would be
// rejected by TIFFSetField.
void add_no_data_tag(TIFF* tiff) {
  static const TIFFFieldInfo no_data{TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
                                     const_cast<char*>("GDALNoDataValue")};
  TIFFMergeFieldInfo(tiff, &no_data, 1);
}

bool write_tiff_file(const fs::path& path, const TiffPicture& p) {
  // Once told of GDAL's no-data tag, libtiff writes it.
  static const bool extended = TIFFSetTagExtender(add_no_data_tag) || true;
  (void)extended;
  // The tag extender has to be in place before this call, because libtiff runs it while setting up
  // the directory of the file being opened.
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.samples);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, p.format);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
  if (!p.no_data.empty()) TIFFSetField(tiff, TIFFTAG_GDAL_NODATA, p.no_data.c_str());
  // The size of a whole pixel with its samples side by side: three 16-bit samples take 6 bytes.
  // The offset of sample c inside the pixel is c * bits / 8, so here 0, 2 and 4.
  const std::size_t pixel_bytes = static_cast<std::size_t>(p.samples * p.bits / 8);
  bool written = true;
  if (p.tile == 0) {
    // Three rows to a strip make most heights span several strips: 7 rows fill two strips and put
    // one row in a third, so the reader must cross strip borders and handle a short last one.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(p.width) * pixel_bytes);
    for (int y = 0; y < p.height && written; ++y) {
      for (int x = 0; x < p.width; ++x) {
        for (int c = 0; c < p.samples; ++c) put_sample(&row[x * pixel_bytes + c * p.bits / 8], p, p.value(x, y, c));
      }
      written = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, p.tile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, p.tile);
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(p.tile * p.tile) * pixel_bytes);
    for (int top = 0; top < p.height; top += p.tile) {
      for (int left = 0; left < p.width; left += p.tile) {
        // Tiles at the right and bottom edge are only partly covered. With width 100 and tiles of
        // 16, the seventh tile holds columns 96 to 99; clearing first keeps the previous tile's
        // samples out of the rest.
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = top; y < std::min(top + p.tile, p.height); ++y) {
          for (int x = left; x < std::min(left + p.tile, p.width); ++x) {
            for (int c = 0; c < p.samples; ++c) {
              // The place inside the tile is counted from the tile's own corner: with tiles of 16,
              // pixel (18, 17) is column 2 of row 1 in its tile, thus pixel 18 of the buffer.
              put_sample(&tile[((y - top) * p.tile + (x - left)) * pixel_bytes + c * p.bits / 8], p, p.value(x, y, c));
            }
          }
        }
        // TIFFWriteTile returns the number of bytes written or -1. After one failure the && skips
        // the later writes and the result stays false.
        written = written && TIFFWriteTile(tiff, tile.data(), left, top, 0, 0) > 0;
      }
    }
  }
  // Closing writes out the directory, so the file can be read only after this.
  TIFFClose(tiff);
  return written;
}

// An SRTM height file: big-endian signed metres, `side` by `side`.
std::string hgt_bytes(int side, const std::function<int(int x, int y)>& metres) {
  std::string bytes;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Two's complement, high byte first: 200 becomes 0x00, 0xC8 and -32768 becomes 0x80, 0x00.
      int value = metres(x, y);
      bytes += static_cast<char>((value >> 8) & 0xFF);
      bytes += static_cast<char>(value & 0xFF);
    }
  }
  return bytes;
}

// Level v of white `full` on the default band, halves rounded up.
int on_band(std::int64_t v, std::int64_t full) { return static_cast<int>(52 + (120 * v + full) / (2 * full)); }

// An elevation spread over 0..65535 from `lowest` to `highest`.
int spread(double value, double lowest, double highest) {
  // With lowest -48 and highest 49, an elevation of -47 is 1 / 97 of the way, which gives 676 of
  // 65535. The two bounds must differ, or the division has no usable result.
  return static_cast<int>(std::lround((value - lowest) / (highest - lowest) * 65535.0));
}

struct FormatCase {
  // `make` writes the file at the path it is given, and `file` supplies the name the encoder sees.
  // `sample` gives the value expected for row y and sample k once every option has been applied.
  const char* name;
  std::string file;
  std::function<bool(const fs::path&)> make;
  std::vector<std::string> options;
  int height;
  std::function<int(int y, int k)> sample;
};

// The text is captured by value because the table keeps the function after the caller's temporary
// string has gone.
std::function<bool(const fs::path&)> bytes_of(std::string bytes) {
  return [bytes](const fs::path& path) {
    std::ofstream(path, std::ios::binary) << bytes;
    return true;
  };
}

// Lists the values row by row with the channels of a pixel next to each other, which is the order
// PGM and PPM files store. The function gets x before y, while pattern takes the row first, so the
// callers swap them.
std::vector<int> values_of(int width, int height, int channels, const std::function<int(int, int, int)>& value) {
  std::vector<int> values;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) values.push_back(value(x, y, c));
    }
  }
  return values;
}

std::function<bool(const fs::path&)> tiff_of(TiffPicture picture) {
  return [picture](const fs::path& path) { return write_tiff_file(path, picture); };
}

std::vector<FormatCase> format_cases() {
  const std::vector<std::string> identity{"--range", "0:255"};
  // Spreads over the full 16 bits: p16(99, 0) is 65439, and later rows wrap round past 65535.
  // Levels cut to eight bits too early could land on the wrong sample.
  auto p16 = [](int x, int y, int) { return (x * 661 + y * 3001) % 65536; };
  // Elevations with a hole and a no-data mark: the lowest ground is -48 (x
  // 2), the highest 49 (x 99).
  auto metres = [](int x, int y, int) -> double {
    // Both kinds of void are needed: column 0 is not a number anywhere, and column 1 holds the
    // -9999 mark in row 0 only. If that mark counted as ground it would become the lowest
    // elevation and press the real ones together at the top of the band.
    if (x == 0) return std::nan("");
    if (x == 1) return y == 0 ? -9999 : std::nan("");
    return -50 + x;
  };
  auto metres_sample = [](int, int k) {
    // Voids come out at the band's low end, like the lowest ground. For k = 2 the spread is 0, so
    // 52; for k = 99 it is 65535, so 112.
    return k < 2 ? 52 : on_band(spread(-50 + k, -48, 49), 65535);
  };
  // Note the signed 320-pixel case: samples come from columns 100 to 299, yet the margins at -1000
  // still set the lowest elevation. Sample 0 at -500 is therefore 500 / 1490 of the way, which is
  // 21992 of 65535 and ends as 86 on 0..255, not as 0.
  return {
      {"pgm8_default_band", "map.pgm", bytes_of(pnm_bytes('5', 100, 3, 255, values_of(100, 3, 1, [](int x, int y, int) {
         return pattern(y, x);
       }))), {}, 3, [](int y, int k) { return on_band(pattern(y, k), 255); }},
      {"pgm16_pairs_as_levels", "map.pgm",
       bytes_of(pnm_bytes('5', 200, 2, 65535, values_of(200, 2, 1, [](int x, int y, int) { return pattern(y, x / 2) * 257; }))),
       identity, 2, pattern},
      {"plain_pgm_maxval_1000", "map.pgm",
       bytes_of(pnm_bytes('2', 100, 2, 1000, values_of(100, 2, 1, [](int x, int y, int) { return (x * 10 + y) % 1001; }))),
       {}, 2, [](int y, int k) { return on_band((k * 10 + y) % 1001, 1000); }},
      {"ppm_luma", "map.ppm", bytes_of(pnm_bytes('6', 100, 2, 255, values_of(100, 2, 3, [](int x, int y, int c) {
         const KnownColour& colour = known_colours[(x + y) % known_count];
         return c == 0 ? colour.red : c == 1 ? colour.green : colour.blue;
       }))), identity, 2, [](int y, int k) { return known_colours[(y + k) % known_count].luma; }},
      {"tiff8_default_band", "map.tif",
       tiff_of({100, 7, 8, SAMPLEFORMAT_UINT, 1, PHOTOMETRIC_MINISBLACK, 0, COMPRESSION_NONE, "",
                [](int x, int y, int) { return pattern(y, x); }}),
       {}, 7, [](int y, int k) { return on_band(pattern(y, k), 255); }},
      {"tiff8_white_is_zero_deflated", "map.tif",
       tiff_of({100, 4, 8, SAMPLEFORMAT_UINT, 1, PHOTOMETRIC_MINISWHITE, 0, COMPRESSION_ADOBE_DEFLATE, "",
                [](int x, int y, int) { return pattern(y, x); }}),
       identity, 4, [](int y, int k) { return 255 - pattern(y, k); }},
      {"tiff16_pairs", "map.tif",
       tiff_of({200, 5, 16, SAMPLEFORMAT_UINT, 1, PHOTOMETRIC_MINISBLACK, 0, COMPRESSION_LZW, "",
                [p16](int x, int y, int c) { return p16(x / 2, y, c); }}),
       {}, 5, [p16](int y, int k) { return on_band(p16(k, y, 0), 65535); }},
      {"tiff16_rgb_luma", "map.tif",
       tiff_of({100, 2, 16, SAMPLEFORMAT_UINT, 3, PHOTOMETRIC_RGB, 0, COMPRESSION_NONE, "",
                [](int x, int y, int c) {
                  const KnownColour& colour = known_colours[(x + y) % known_count];
                  return 257.0 * (c == 0 ? colour.red : c == 1 ? colour.green : colour.blue);
                }}),
       identity, 2, [](int y, int k) { return known_colours[(y + k) % known_count].luma; }},
      {"tiff_float_elevations_nan_and_no_data", "dem.tif",
       tiff_of({100, 3, 32, SAMPLEFORMAT_IEEEFP, 1, PHOTOMETRIC_MINISBLACK, 0, COMPRESSION_NONE, "-9999", metres}),
       {}, 3, metres_sample},
      {"tiff_float_tiled", "dem.tif",
       tiff_of({100, 40, 32, SAMPLEFORMAT_IEEEFP, 1, PHOTOMETRIC_MINISBLACK, 16, COMPRESSION_ADOBE_DEFLATE, "-9999",
                metres}),
       {}, 40, metres_sample},
      // Signed samples are elevations too: their own lowest..highest.
      {"tiff_int16_screen_tiled", "dem.tif",
       tiff_of({320, 20, 16, SAMPLEFORMAT_INT, 1, PHOTOMETRIC_MINISBLACK, 16, COMPRESSION_NONE, "",
                [](int x, int, int) { return x < 100 || x >= 300 ? -1000.0 : (x - 100) / 2 * 10 - 500.0; }}),
       identity, 20,
       [](int, int k) { return static_cast<int>((255LL * spread(k * 10 - 500, -1000, 490) * 2 + 65535) / 131070); }},
      {"tiff8_auto_range", "map.tif",
       tiff_of({100, 2, 8, SAMPLEFORMAT_UINT, 1, PHOTOMETRIC_MINISBLACK, 0, COMPRESSION_NONE, "",
                [](int x, int, int) { return 100 + x % 41; }}),
       {"--auto-range"}, 2, [](int, int k) { return 52 + (120 * (k % 41) + 40) / 80; }},
      {"pgm8_index_as_stored", "map.pgm",
       bytes_of(pnm_bytes('5', 100, 2, 255, values_of(100, 2, 1, [](int x, int y, int) { return pattern(y, x); }))),
       {"--index"}, 2, pattern},
  };
}

TEST(KeldoranEncode, EveryFormatLoadsBackAsItsRulesSay) {
  for (const FormatCase& c : format_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The file name comes from the case because the kind of a height file is told by its name, and
    // the same name is then expected in the program's message.
    ASSERT_TRUE(c.make(dir.path() / c.file));
    expect_encoded(dir.path(), c.file, c.options, c.height, c.sample);
  }
}

// The picture's own darkest and brightest: a stray pixel at either end is
// left out by a percentile.
TEST(KeldoranEncode, AutoRangeSpansThePicturesOwnLevels) {
  // Two stray pixels, 0 and 255, stand in the first row; the other 9998 hold levels 100 to 140,
  // some 244 pixels to a level. One percent is 100 pixels, so clipping drops a stray at either end
  // but cannot use up level 100 or 140.
  auto levels = [](int x, int y, int) { return x == 0 && y == 0 ? 0 : x == 1 && y == 0 ? 255 : 100 + (x + y) % 41; };
  std::string picture = pnm_bytes('5', 100, 100, 255, values_of(100, 100, 1, levels));
  // With one percent clipped the range is 100..140, so level 120 gives 52 + (120 * 20 + 40) / 80 =
  // 82. The clamp puts the two stray pixels on the ends of the band. The last case maps the 40
  // levels one to one onto 0:40.
  const std::tuple<const char*, std::vector<std::string>, std::function<int(int, int)>> cases[] = {
      {"whole_range", {"--auto-range"}, [&](int y, int k) { return on_band(levels(k, y, 0), 255); }},
      {"one_percent_clipped", {"--auto-range", "1"},
       [&](int y, int k) { return 52 + (120 * std::clamp(levels(k, y, 0) - 100, 0, 40) + 40) / 80; }},
      {"one_percent_onto_a_range", {"--auto-range=1", "--range", "0:40"},
       [&](int y, int k) { return std::clamp(levels(k, y, 0) - 100, 0, 40); }},
  };
  for (const auto& [name, options, sample] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    dir.write("map.pgm", picture);
    expect_encoded(dir.path(), "map.pgm", options, 100, sample);
  }
}

// A picture W by H keeps its shape in round(500 H / 3 W) rows, at 200
// columns or 100; shrinking averages areas on the stored levels.
TEST(KeldoranEncode, FitKeepsTheShapeOnAFourByThreeScreen) {
  // Eight-column blocks of one level each, and within every block two
  // columns of black and white whose mean is half way.
  auto level = [](int x, int) { return x % 8 == 6 ? 0 : x % 8 == 7 ? 65535 : (x / 8) * 650; };
  // Rounds level * 255 / 65535 with halves up in whole numbers: 65535 gives 255 and 32768 gives
  // 128. The cast drops any fraction, so callers round their means first.
  auto to_sample = [](double level) { return static_cast<int>((510 * static_cast<std::int64_t>(level) + 65535) / 131070); };
  // At 200 columns a column is the mean of four, and a pair's mean rounds
  // its half up; at 100 a sample is the mean of eight.
  auto paired = [&](int, int k) { return to_sample((650 * k + (325 * k + 16384) + 1) / 2); };
  // Six of the eight columns hold 650 * k and the other two add 0 and 65535, hence 3900 * k +
  // 65535. For k = 1 the mean is 8679, which becomes sample 34.
  auto single = [&](int, int k) { return to_sample(std::round((3900.0 * k + 65535) / 8)); };
  // The expected rows follow from the sizes: 800 by 480 gives 240000 / 2400 = 100, 800 by 800
  // gives 166.67 and so 167, and 8 by 960 gives 20000. The enlarged picture has no sample
  // function, so its record count alone is checked.
  const struct {
    const char* name;
    int width, height;
    std::vector<std::string> options;
    int rows;
    std::function<int(int, int)> sample;
  } shapes[] = {
      {"wide", 800, 480, {"--fit"}, 100, paired},
      {"wide_as_samples", 800, 480, {"--fit", "--samples"}, 100, single},
      {"square", 800, 800, {"--fit"}, 167, paired},
      {"tall", 800, 4800, {"--fit", "--samples"}, 1000, single},
      {"narrow_enlarged", 8, 960, {"--fit"}, 20000, nullptr},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    TempDir dir;
    dir.write("map.pgm", pnm_bytes('5', shape.width, shape.height, 65535,
                                   values_of(shape.width, shape.height, 1, [&](int x, int y, int) { return level(x, y); })));
    std::vector<std::string> options = shape.options;
    options.insert(options.end(), {"--range", "0:255"});
    // A std::function made from nullptr tests as false; calling it would throw, so that shape
    // takes the other branch and runs the program directly.
    if (shape.sample) {
      expect_encoded(dir.path(), "map.pgm", options, shape.rows, shape.sample);
    } else {
      options.insert(options.end(), {"map.pgm", "-o", "land.dat"});
      // Put in front after the operands were added at the end, which makes the list a full command
      // line: program, -v, the options, the picture and the output.
      options.insert(options.begin(), {encode, "-v"});
      ProcessResult result = testing::run_process(options, dir.path());
      ASSERT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(result.err, "keldoran-encode: land.dat: " + std::to_string(shape.rows) + " records from map.pgm\n");
    }
  }
}

// An SRTM height file: elevations from their lowest to their highest, a
// void as low as the lowest.
TEST(KeldoranEncode, AnSrtmHeightFileFitsTheScreen) {
  TempDir dir;
  // Elevations run from 200 at the top to 200 + 3600 + 1 = 3801 at the bottom, with a void down
  // the whole of column 600. The picture is square, so --fit gives 167 rows, and --samples gives
  // 100 columns of about 12 source columns each.
  dir.write("N45E006.hgt", hgt_bytes(1201, [](int x, int y) { return x == 600 ? -32768 : 200 + y * 3 + x % 2; }));
  ProcessResult result = testing::run_process({encode, "-v", "--fit", "--samples", "N45E006.hgt"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // Without -o the output is called keldoran.dat, in the folder the program runs in.
  EXPECT_EQ(result.err, "keldoran-encode: keldoran.dat: 167 records from N45E006.hgt\n");
  testing::ViewerRun run = load(dir.path() / "keldoran.dat");
  // Rising from the lowest to the highest sample, north to south.
  EXPECT_EQ(run.sample(0, 10), 52);
  EXPECT_EQ(run.sample(166, 10), 112);
  for (int y = 1; y < 167; ++y) ASSERT_GE(run.sample(y, 10), run.sample(y - 1, 10)) << y;
  // Column 600 lies across the border of samples 49 and 50 (600 / 12.01 is 49.96, 601 / 12.01 is
  // 50.04). Half a void column is about 4 percent of what each averages, and as the lowest ground
  // it takes some 2.5 levels off the 112 of the last row.
  EXPECT_LT(std::min(run.sample(166, 49), run.sample(166, 50)), 110);
}

// By default a smooth picture comes out of the viewer's filters as it went
// in; mapped straight onto 0..255 most of it is rewritten.
TEST(KeldoranEncode, TheDefaultBandSurvivesTheFilters) {
  TempDir dir;
  // A rounded hill, 255 at its centre and 5 in the top left corner, so neighbouring samples differ
  // by small steps.
  dir.write("hill.pgm", pnm_bytes('5', 100, 200, 255, values_of(100, 200, 1, [](int x, int y, int) {
              double dx = (x - 50) / 50.0, dy = (y - 100) / 100.0;
              return static_cast<int>(std::lround(255 * std::exp(-2 * (dx * dx + dy * dy))));
            })));
  // The flag says whether the filters are expected to leave the picture alone: true for the
  // default band, false for the full range.
  const std::pair<std::vector<std::string>, bool> cases[] = {{{}, true}, {{"--range", "0:255"}, false}};
  for (const auto& [options, kept] : cases) {
    std::vector<std::string> argv{encode};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"hill.pgm"});
    ASSERT_EQ(testing::run_process(argv, dir.path()).exit_status, 0);
    testing::ViewerRun loaded = load(dir.path() / "keldoran.dat");
    testing::ViewerRun filtered = load(dir.path() / "keldoran.dat", Phase::smoothing);
    // Counts differing samples among 199 rows of 100, thus 19900. More than 2000 means that over a
    // tenth of the picture was rewritten.
    int changed = 0;
    // Screen row 199 is always smoothed: its lower neighbours are off the
    // screen. The rows above it are the picture's own.
    for (int y = 0; y < 199; ++y) {
      for (int k = 0; k < 100; ++k) changed += loaded.sample(y, k) != filtered.sample(y, k);
    }
    if (kept) {
      EXPECT_EQ(changed, 0);
    } else {
      EXPECT_GT(changed, 2000);
    }
  }
}

TEST(KeldoranEncode, ReadsStandardInputAndWritesStandardOutput) {
  TempDir dir;
  std::string picture = pnm_bytes('5', 200, 3, 255, values_of(200, 3, 1, [](int x, int y, int) { return pattern(y, x / 2); }));
  dir.write("map.pgm", picture);
  ASSERT_EQ(testing::run_process({encode, "map.pgm", "-o", "file.dat"}, dir.path()).exit_status, 0);
  // The run from a named file to a named file sets the reference; the routes through standard
  // streams and pipes below have to give the same bytes.
  const std::string expected = file_bytes(dir.path() / "file.dat");

  // The first "-" stands for standard input, fed here from map.pgm, and the second for standard
  // output. The -v line goes to standard error, so it cannot mix with the records.
  ProcessResult from_file = testing::run_process({encode, "-v", "-", "-o", "-"}, dir.path(), (dir.path() / "map.pgm").string());
  EXPECT_EQ(from_file.exit_status, 0) << from_file.err;
  EXPECT_EQ(from_file.out, expected);
  EXPECT_EQ(from_file.err, "keldoran-encode: standard output: 3 records from standard input\n");

  // A pipe, a few bytes at a time, into a file; and a TIFF, which is read
  // out of order, through a pipe too.
  TiffPicture tiff{200, 3, 8, SAMPLEFORMAT_UINT, 1, PHOTOMETRIC_MINISBLACK, 0, COMPRESSION_NONE, "",
                   [](int x, int y, int) { return pattern(y, x / 2); }};
  ASSERT_TRUE(write_tiff_file(dir.path() / "map.tif", tiff));
  for (const char* name : {"map.pgm", "map.tif"}) {
    SCOPED_TRACE(name);
    std::string bytes = file_bytes(dir.path() / name);
    std::size_t at = 0;
    ProcessResult piped = testing::run_fed_process({encode, "-", "-o", "piped.dat"}, dir.path(), [&]() {
      // Seven bytes at a time splits the header and the rows at awkward places. `at` grows by the
      // size of the piece, so it stops at the end of `bytes`, where substr still gives an empty
      // view; going beyond would throw.
      std::string_view chunk = std::string_view(bytes).substr(at, 7);
      at += chunk.size();
      return chunk;
    });
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(file_bytes(dir.path() / "piped.dat"), expected);
  }
  // A "-" taken as a plain name would have left a file called that.
  EXPECT_FALSE(fs::exists(dir.path() / "-"));

  // A closed standard stream is no empty picture and no place for records.
  const std::pair<const char*, const char*> closed[] = {
      {"exec \"$0\" -o out.dat - <&-", "keldoran-encode: standard input: Bad file descriptor\n"},
      {"exec \"$0\" -o - map.pgm >&-", "keldoran-encode: standard output: Bad file descriptor\n"},
  };
  for (const auto& [shell, message] : closed) {
    // The program's path is passed as the shell's $0, which avoids quoting it in the script. With
    // exec the shell is replaced, so status and messages are the encoder's own, and the
    // redirection closes the stream before it starts.
    ProcessResult result = testing::run_process({"/bin/sh", "-c", shell, encode}, dir.path());
    EXPECT_EQ(result.exit_status, 1) << shell;
    EXPECT_EQ(result.err, message) << shell;
    EXPECT_FALSE(fs::exists(dir.path() / "out.dat")) << shell;
  }
}

// What keldoran-render writes encodes back to the same landscape.
TEST(KeldoranEncode, ARenderedScreenEncodesBackWithIndex) {
  TempDir dir;
  std::string landscape;
  for (int y = 0; y < 200; ++y) {
    std::vector<int> samples;
    for (int k = 0; k < 100; ++k) samples.push_back(pattern(y, k));
    landscape += testing::record(samples);
  }
  dir.write("orig.dat", landscape);
  // The rendered screen is a 320-pixel palette picture, and --index takes its indexes back as
  // samples. Going through the colours would give their luma instead.
  ASSERT_EQ(testing::run_process({render, "-o", "screen.png", "orig.dat"}, dir.path()).exit_status, 0);
  ProcessResult result = testing::run_process({encode, "--index", "screen.png"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.err;

  testing::IndexedPng screen = testing::read_indexed_png((dir.path() / "screen.png").string());
  ASSERT_TRUE(screen.valid);
  testing::ViewerRun run = load(dir.path() / "keldoran.dat");
  // 200 records and the repeated row that ends loading.
  EXPECT_EQ(run.row_count, 201);
  for (int y = 0; y < 200; ++y) {
    // Columns 100 to 299 are the landscape, two pixels to a sample; the margins beside it are not
    // part of the file and are not compared.
    for (int x = 100; x < 300; ++x) ASSERT_EQ(run.pixel(x, y), screen.indexes[static_cast<std::size_t>(y * 320 + x)]) << x << "," << y;
  }
}

// Builds the expected file text apart from the encoder. An empty `end` selects the layout that is
// one unbroken run of fields; with any other `end`, the separator stands between the four fields
// of a record and `end` follows the fourth.
std::string joined_records(const std::vector<std::vector<int>>& rows, std::string_view separator, std::string_view end,
                           bool quoted) {
  std::string text;
  for (const std::vector<int>& samples : rows) {
    std::string record = testing::record(samples, "", "");
    for (int field = 0; field < 4; ++field) {
      // A record is 200 characters, two to a sample, cut into four fields of 50. Field 1 thus
      // starts at character 50 and holds samples 25 to 49.
      std::string digits = record.substr(static_cast<std::size_t>(field) * 50, 50);
      // Without line ends the comma goes before each field but the very first of the file, so
      // records are joined by a comma as well and none is left at the end.
      if (!text.empty() && separator == "," && end.empty()) text += ",";
      text += quoted ? "\"" + digits + "\"" : digits;
      if (field < 3 && !end.empty()) text += separator;
    }
    text += end;
  }
  return text;
}

TEST(KeldoranEncode, EveryLayoutIsExactAndLoadsToTheSameScreen) {
  TempDir dir;
  PngPicture picture;
  picture.height = 3;
  std::vector<std::vector<int>> rows(3);
  for (int y = 0; y < 3; ++y) {
    for (int k = 0; k < 100; ++k) {
      rows[y].push_back(pattern(y, k) ^ 0x5A);
      picture.bytes.push_back(static_cast<std::uint8_t>(rows[y].back()));
    }
  }
  ASSERT_TRUE(write_png_file(dir.path() / "pic.png", picture));
  const std::pair<const char*, std::string> layouts[] = {
      {"records", joined_records(rows, ",", "\r\n", false)},
      {"commas", joined_records(rows, ",", "", false)},
      {"lines", joined_records(rows, "\r\n", "\r\n", false)},
      {"quoted", joined_records(rows, ",", "\r\n", true)},
  };
  std::string first_screen;
  for (const auto& [layout, text] : layouts) {
    SCOPED_TRACE(layout);
    std::string output = std::string(layout) + ".dat";
    ProcessResult result = testing::run_process({encode, "--range", "0:255", "--layout", layout, "-o", output, "pic.png"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(file_bytes(dir.path() / output), text);
    result = testing::run_process({render, "-v", "-o", std::string(layout) + ".png", output}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "keldoran-render: 4 rows, the whole file\n");
    std::string screen = file_bytes(dir.path() / (std::string(layout) + ".png"));
    // The first layout sets the screen that the later ones are compared with; for the first itself
    // the comparison below holds trivially.
    if (first_screen.empty()) first_screen = screen;
    EXPECT_EQ(screen, first_screen);
  }
  // Equal screens show only that the layouts agree with each other. This ties them to the picture:
  // the last record must load as the row it was made from.
  EXPECT_EQ(load(dir.path() / "records.dat").row(2), rows[2]);
}

PngPicture grey_picture(int width, int height) {
  PngPicture picture{width, height, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}};
  // One even level, so no pixel pair differs and nothing about the pixels gives cause for refusal
  // until a test changes a byte.
  picture.bytes.assign(static_cast<std::size_t>(width) * height, 90);
  return picture;
}

TEST(KeldoranEncode, RefusesWhatALandscapeCannotHoldAndWritesNothing) {
  PngPicture unequal = grey_picture(200, 4);
  // Row 2, column 61: the right half of the pair 60 and 61, which the message must name together
  // with both levels.
  unequal.bytes[2 * 200 + 61] = 91;
  PngPicture grey16 = grey_picture(100, 1);
  grey16.bit_depth = 16;
  // Sixteen bits need two bytes per pixel and RGB three per pixel, so the buffers grow to 200 and
  // 300 bytes to match what write_png_file reads.
  grey16.bytes.resize(200);
  PngPicture rgb = grey_picture(100, 1);
  rgb.colour_type = PNG_COLOR_TYPE_RGB;
  rgb.bytes.resize(300);
  PngPicture short_palette = grey_picture(100, 2);
  short_palette.colour_type = PNG_COLOR_TYPE_PALETTE;
  short_palette.palette = coloured_palette(4);
  // Index 3 is the last one a palette of 4 colours has. The single 4 set next is one past it, at
  // row 1, column 7.
  std::fill(short_palette.bytes.begin(), short_palette.bytes.end(), 3);
  short_palette.bytes[100 + 7] = 4;
  PngPicture screen_wide = grey_picture(320, 2);
  // Column 161 lies within the landscape part of a 320-pixel screen, columns 100 to 299, so the
  // pair 160 and 161 is really looked at.
  screen_wide.bytes[320 + 161] = 0;

  struct Refusal {
    const char* name;
    // A case gives a picture, or other bytes to store under the same name, or neither; with
    // neither the folder stays empty and the options name an operand themselves.
    std::optional<PngPicture> picture;
    std::string other_bytes;
    std::vector<std::string> options;
    std::string message;
  };
  const Refusal refusals[] = {
      {"too_wide", grey_picture(150, 2), "", {},
       "pic.png is 150 pixels wide; a landscape picture is 100 (a sample a column) or 200 (a pixel pair a sample) "
       "pixels wide, or 320 (a whole screen); --fit resamples any other"},
      {"too_tall", grey_picture(100, 32768), "", {}, "pic.png is 32768 rows high; a landscape holds at most 32767 rows; --fit resamples it"},
      {"unequal_pair", unequal, "", {},
       "pic.png: row 2, columns 60 and 61 differ (levels 90 and 91); each pixel pair is one sample: choose "
       "--pairs mean or --pairs left"},
      {"unequal_pair_on_a_screen", screen_wide, "", {},
       "pic.png: row 1, columns 160 and 161 differ (levels 90 and 0); each pixel pair is one sample: choose "
       "--pairs mean or --pairs left"},
      {"sixteen_bits_as_indexes", grey16, "", {"--index"},
       "pic.png has 16-bit samples, which cannot be palette indexes; --index takes 8-bit pictures"},
      {"colour_as_indexes", rgb, "", {"--index"},
       "pic.png is a colour picture without a palette; --index takes palette or greyscale pictures"},
      {"not_a_picture", std::nullopt, "4F4F,4F4F\r\n", {},
       "pic.png: not a picture keldoran-encode reads (PNG, TIFF, PGM or PPM, or an SRTM height file named *.hgt)"},
      {"palette_index_past_its_palette", short_palette, "", {}, "pic.png: row 1, column 7 has palette index 4, past the 4 colours of its palette"},
      {"palette_index_past_its_palette_as_index", short_palette, "", {"--index"},
       "pic.png: row 1, column 7 has palette index 4, past the 4 colours of its palette"},
      {"pairs_without_pairs", grey_picture(100, 2), "", {"--pairs", "mean"},
       "pic.png is 100 pixels wide, a sample a column; --pairs is for pictures of pixel pairs, 200 or 320 wide"},
      {"a_folder", std::nullopt, "", {"-o", "land.dat", "."}, ". is a folder, not a picture"},
      {"missing", std::nullopt, "", {"-o", "land.dat", "absent.png"}, "absent.png: No such file or directory"},
      {"output_is_the_picture", grey_picture(100, 2), "", {"-o", "./pic.png"},
       "./pic.png is the picture itself; name another output with -o"},
      {"output_directory_missing", grey_picture(100, 2), "", {"-o", "none/land.dat"},
       "none/land.dat: No such file or directory"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    TempDir dir;
    if (refusal.picture) {
      ASSERT_TRUE(write_png_file(dir.path() / "pic.png", *refusal.picture));
    } else if (!refusal.other_bytes.empty()) {
      dir.write("pic.png", refusal.other_bytes);
    }
    // Taken before the run, so that the comparison afterwards shows any file added, removed or
    // renamed.
    std::vector<std::string> before = names_in(dir.path());
    std::string picture_bytes = file_bytes(dir.path() / "pic.png");
    std::vector<std::string> argv{encode};
    argv.insert(argv.end(), refusal.options.begin(), refusal.options.end());
    // Two cases bring their own operand in the options. Adding pic.png to those would make a
    // second operand, which is a usage error with status 2 and not the refusal under test.
    if (std::find(refusal.options.begin(), refusal.options.end(), "absent.png") == refusal.options.end() &&
        std::find(refusal.options.begin(), refusal.options.end(), ".") == refusal.options.end()) {
      argv.push_back("pic.png");
    }
    ProcessResult result = testing::run_process(argv, dir.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "keldoran-encode: " + refusal.message + "\n");
    EXPECT_EQ(names_in(dir.path()), before);
    // This matters most for the case whose output is the picture itself: it must be refused before
    // the file is opened for writing and emptied.
    EXPECT_EQ(file_bytes(dir.path() / "pic.png"), picture_bytes);
  }
}

TEST(KeldoranEncode, ATruncatedPictureIsRefused) {
  TempDir dir;
  ASSERT_TRUE(write_png_file(dir.path() / "whole.png", grey_picture(100, 300)));
  std::string bytes = file_bytes(dir.path() / "whole.png");
  dir.write("cut.png", bytes.substr(0, bytes.size() / 2));
  ProcessResult result = testing::run_process({encode, "cut.png"}, dir.path());
  EXPECT_EQ(result.exit_status, 1);
  // rfind with position 0 tests whether the text starts with the prefix. What follows the bracket
  // is left open, so the test does not depend on the wording of the reason.
  EXPECT_EQ(result.err.rfind("keldoran-encode: cut.png: not a readable PNG picture (", 0), 0u) << result.err;
  EXPECT_FALSE(fs::exists(dir.path() / "keldoran.dat"));
}

TEST(KeldoranEncode, UsageErrorsExitWithTwo) {
  const std::string try_help = "Try 'keldoran-encode --help' for more information.\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus", "pic.png"}, "keldoran-encode: unrecognized option '--bogus'\n"},
      {{"pic.png", "--range"}, "keldoran-encode: option '--range' requires an argument\n"},
      {{"--range", "10", "pic.png"},
       "keldoran-encode: invalid argument '10' for '--range'; it takes LO:HI, whole numbers with 0 <= LO <= HI <= 255\n"},
      {{"--range", "200:100", "pic.png"},
       "keldoran-encode: invalid argument '200:100' for '--range'; it takes LO:HI, whole numbers with 0 <= LO <= HI <= "
       "255\n"},
      {{"--range", "0:256", "pic.png"},
       "keldoran-encode: invalid argument '0:256' for '--range'; it takes LO:HI, whole numbers with 0 <= LO <= HI <= "
       "255\n"},
      {{"--pairs", "right", "pic.png"}, "keldoran-encode: invalid argument 'right' for '--pairs'; it takes mean or left\n"},
      {{"--layout", "tabs", "pic.png"},
       "keldoran-encode: invalid argument 'tabs' for '--layout'; it takes records, commas, lines or quoted\n"},
      {{"--index", "--range", "0:9", "pic.png"},
       "keldoran-encode: --index takes the indexes as they are; it cannot be combined with --range\n"},
      {{"--index", "--fit", "pic.png"},
       "keldoran-encode: --index takes the indexes as they are; it cannot be combined with --fit\n"},
      {{"--samples", "pic.png"}, "keldoran-encode: --samples says how --fit resamples; it needs --fit\n"},
      {{"--fit", "--samples", "--pairs", "left", "pic.png"},
       "keldoran-encode: --fit --samples makes a sample a column, with no pairs; --pairs means nothing with it\n"},
      {{"--auto-range=50", "pic.png"},
       "keldoran-encode: invalid argument '50' for '--auto-range'; it takes a percentage from 0 to below 50\n"},
      {{}, "keldoran-encode: missing PICTURE\n"},
      {{"pic.png", "more.png"}, "keldoran-encode: extra operand 'more.png'\n"},
  };
  TempDir dir;
  // The picture is a good one, so a run that overlooked the wrong usage would succeed and leave
  // keldoran.dat, which the loop checks for.
  ASSERT_TRUE(write_png_file(dir.path() / "pic.png", grey_picture(100, 2)));
  for (const auto& [options, message] : cases) {
    std::vector<std::string> argv{encode};
    argv.insert(argv.end(), options.begin(), options.end());
    ProcessResult result = testing::run_process(argv, dir.path());
    EXPECT_EQ(result.exit_status, 2) << message;
    // The exact comparison also shows that a single problem is told, followed by the hint.
    EXPECT_EQ(result.err, message + try_help);
    EXPECT_FALSE(fs::exists(dir.path() / "keldoran.dat")) << message;
  }
}

TEST(KeldoranEncode, DoubleDashEndsOptionsAndHelpAndVersionExitWithZero) {
  TempDir dir;
  // The name begins with a dash, so without the "--" it would be read as options.
  ASSERT_TRUE(write_png_file(dir.path() / "-v.png", grey_picture(100, 2)));
  ProcessResult result = testing::run_process({encode, "--range", "0:255", "-o", "out.dat", "--", "-v.png"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Level 90 on the range 0:255 stays 90; row 1, column 99 is the last pixel of the picture.
  EXPECT_EQ(load(dir.path() / "out.dat").sample(1, 99), 90);
  for (const char* option : {"--help", "-h", "--version"}) {
    result = testing::run_process({encode, option}, dir.path());
    EXPECT_EQ(result.exit_status, 0) << option;
    EXPECT_NE(result.out.find("keldoran-encode"), std::string::npos) << option;
  }
}

// PNG stores its numbers high byte first: 13 becomes 0, 0, 0, 13.
std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// `declared` is written as the chunk's length whatever the size of `data`, so a test can claim a
// length that is not there. The checksum covers the type and the data but not the length, as PNG
// defines it.
std::string png_chunk(const std::string& type, const std::string& data, std::uint32_t declared) {
  std::string typed = type + data;
  auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
  return big_endian(declared) + typed + big_endian(crc);
}

std::string png_start(std::uint32_t width, std::uint32_t height) {
  // Five bytes follow width and height: depth 8, then zeros for greyscale and the standard
  // compression, filter and no interlacing. The explicit lengths are needed because a string built
  // from the literal alone would end at its first zero byte.
  std::string header = big_endian(width) + big_endian(height) + std::string("\x08\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header, 13);
}

// A 44-byte PNG whose next chunk claims 2^31 - 1 bytes.
std::string png_with_huge_chunk(const std::string& type) {
  return png_start(100, 1) + big_endian(0x7fffffff) + type + "abc";
}

// A little-endian TIFF of one directory: (tag, type, value) entries, each
// one value; `pixels` follow at offset 8.
std::string tiff_bytes(const std::vector<std::array<std::uint32_t, 3>>& entries, const std::string& pixels) {
  auto le16 = [](std::uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  };
  // The header gives the offset of the directory, which stands behind the pixels: with 300 bytes
  // of pixels it is 308. The length 4 keeps the zero byte that ends the TIFF signature.
  std::string bytes = std::string("II*\0", 4) + le32(8 + static_cast<std::uint32_t>(pixels.size())) + pixels;
  bytes += le16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [tag, type, value] : entries) {
    // An entry is tag, type, a count of 1 and a four-byte value field. A short fills the first two
    // bytes of that field, so two zero bytes follow it to keep the entry at 12 bytes.
    bytes += le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
  }
  // A zero offset says that no further directory follows.
  return bytes + le32(0);
}

constexpr std::uint32_t tiff_short = 3, tiff_long = 4;

// The file holds 300 bytes of pixels whatever the arguments claim. A picture of 100 by 3 at 8 bits
// with 300 strip bytes would be truthful; the cases change one or more of these claims.
std::string grey_tiff(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t strip_bytes,
                      std::uint32_t compression = 1, std::uint32_t format = 1) {
  // Tags are listed in rising order, as TIFF asks. The whole picture is one strip: its offset is
  // 8, right after the header, and its rows per strip equal the height.
  return tiff_bytes({{256, tiff_long, width},
                     {257, tiff_long, height},
                     {258, tiff_short, bits},
                     {259, tiff_short, compression},
                     {262, tiff_short, 1},
                     {273, tiff_long, 8},
                     {277, tiff_short, 1},
                     {278, tiff_long, height},
                     {279, tiff_long, strip_bytes},
                     {339, tiff_short, format}},
                    std::string(300, '\x40'));
}

// Like grey_tiff, but the pixels are said to lie in one tile at offset 8 that claims 0x7fffffff
// bytes, while the picture itself is a modest 100 by 3.
std::string tiled_tiff(std::uint32_t tile_width, std::uint32_t tile_height) {
  return tiff_bytes({{256, tiff_long, 100},
                     {257, tiff_long, 3},
                     {258, tiff_short, 8},
                     {259, tiff_short, 1},
                     {262, tiff_short, 1},
                     {277, tiff_short, 1},
                     {322, tiff_long, tile_width},
                     {323, tiff_long, tile_height},
                     {324, tiff_long, 8},
                     {325, tiff_long, 0x7fffffff}},
                    std::string(300, '\x40'));
}

// Every file here is refused with status 1 and a message naming it, no file
// is left behind, and memory stays far below what the file claims.
TEST(KeldoranEncode, HostileFilesAreRefusedWithinBoundedMemory) {
  TempDir pictures;
  ASSERT_TRUE(write_tiff_file(pictures.path() / "whole.tif",
                              {100, 300, 16, SAMPLEFORMAT_UINT, 1, PHOTOMETRIC_MINISBLACK, 0, COMPRESSION_ADOBE_DEFLATE,
                               "", [](int x, int y, int) { return x * y; }}));
  // These two files are good as a whole; the cases cut them in half, so the cut is the one thing
  // that can cause the refusal.
  const std::string whole_tiff = file_bytes(pictures.path() / "whole.tif");
  const std::string whole_pgm = pnm_bytes('5', 100, 300, 255, std::vector<int>(30000, 7));
  // Some cases pass --fit so that the width is not refused first and the claimed size itself is
  // reached. The height file is one byte short of 2 * 1201 * 1201 = 2884802.
  const struct {
    const char* name;
    std::string file;
    std::string bytes;
    std::vector<std::string> options;
    std::string message;  // how the line begins after the program's name
  } cases[] = {
      {"png_huge_text", "pic.png", png_with_huge_chunk("tEXt"), {}, "pic.png: not a readable PNG picture ("},
      {"png_huge_compressed_text", "pic.png", png_with_huge_chunk("zTXt"), {}, "pic.png: not a readable PNG picture ("},
      {"png_huge_international_text", "pic.png", png_with_huge_chunk("iTXt"), {}, "pic.png: not a readable PNG picture ("},
      {"png_huge_suggested_palette", "pic.png", png_with_huge_chunk("sPLT"), {}, "pic.png: not a readable PNG picture ("},
      {"png_huge_width", "pic.png", png_start(0x7fffffff, 1), {"--fit"}, "pic.png: not a readable PNG picture ("},
      {"png_huge_size_held", "pic.png", png_start(65536, 1u << 24) + png_chunk("IDAT", "x", 1), {"--fit"},
       "pic.png is 65536 by 16777216 pixels; --fit and --auto-range take pictures of at most 16777216 pixels"},
      {"tiff_truncated", "map.tif", whole_tiff.substr(0, whole_tiff.size() / 2), {}, "map.tif: not a readable TIFF picture ("},
      {"tiff_huge_size_held", "map.tif", grey_tiff(1u << 20, 1u << 24, 8, 0xffffffff), {"--fit"},
       "map.tif is 1048576 by 16777216 pixels; --fit and --auto-range take"},
      {"tiff_too_large", "map.tif", grey_tiff(0xffffffff, 0xffffffff, 8, 0xffffffff), {"--fit"},
       "map.tif: not a readable TIFF picture ("},
      {"tiff_too_wide", "map.tif", grey_tiff(1u << 21, 1, 8, 0xffffffff), {"--fit"},
       "map.tif is 2097152 by 1 pixels, more than keldoran-encode reads"},
      {"tiff_strip_past_the_end", "map.tif", grey_tiff(100, 30000, 8, 0xfffffff0), {},
       "map.tif: not a readable TIFF picture ("},
      {"tiff_compressed_strip_claims_4_gib", "map.tif", grey_tiff(100, 3, 8, 0xfffffff0, 8), {},
       "map.tif: not a readable TIFF picture ("},
      {"tiff_unknown_compression", "map.tif", grey_tiff(100, 3, 8, 300, 60000), {}, "map.tif: not a readable TIFF picture ("},
      {"tiff_12_bits", "map.tif", grey_tiff(100, 3, 12, 300), {}, "map.tif: its TIFF pixels (1 unsigned sample of 12 bits) are of a kind"},
      {"tiff_half_floats", "map.tif", grey_tiff(100, 3, 16, 300, 1, 3), {}, "map.tif: its TIFF pixels (1 floating-point sample of 16 bits) are of a kind"},
      {"tiff_huge_tiles", "map.tif", tiled_tiff(1u << 16, 1u << 16), {}, "map.tif: "},
      {"pgm_truncated", "map.pgm", whole_pgm.substr(0, whole_pgm.size() / 2), {}, "map.pgm: cut short in its pixels"},
      {"pgm_huge_size_held", "map.pgm", "P5 1048576 16777216 255\n", {"--fit"},
       "map.pgm is 1048576 by 16777216 pixels; --fit and --auto-range take"},
      {"pgm_width_past_limits", "map.pgm", "P5 99999999999999999999 1 255\n", {"--fit"},
       "map.pgm: its width is more than keldoran-encode reads (at most 1048576)"},
      {"pgm_no_height", "map.pgm", "P5 100 # then nothing", {}, "map.pgm: not a readable PGM/PPM picture (no valid height)"},
      {"pgm_level_past_its_maximum", "map.pgm", "P2 100 1 9\n" + std::string(100 * 2 - 2, ' ') + "10", {},
       "map.pgm: "},
      {"hgt_truncated", "N45E006.hgt", std::string(2 * 1201 * 1201 - 1, '\0'), {"--fit"},
       "N45E006.hgt holds 2884801 bytes; an SRTM height file is 1201 by 1201 or 3601 by 3601 samples of 2 bytes"},
      {"unknown_kind", "pic.jpg", "\xff\xd8\xff\xe0 not ours", {},
       "pic.jpg: not a picture keldoran-encode reads (PNG, TIFF, PGM or PPM, or an SRTM height file named *.hgt)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write(c.file, c.bytes);
    std::vector<std::string> argv{encode};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(c.file);
    ProcessResult result = testing::run_process(argv, dir.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err.rfind("keldoran-encode: " + c.message, 0), 0u) << result.err;
    // A single line feed means a single message: warnings that the picture libraries print on
    // their own would add lines and fail here.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{c.file});
    // 64 MiB, in KiB. A run that set aside memory for the claimed size and filled it would go past
    // this.
    EXPECT_LT(result.peak_rss_kib, 64 * 1024);
  }
}

// Whether the process has its own handler for `number`, as the kernel
// tells in its status.
bool catches_signal(pid_t pid, int number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // SigCgt is a hexadecimal mask in which signal n is bit n - 1: SIGTERM, 15, is bit 14, or
    // 0x4000. If the process has gone and its status cannot be read, the loop finds no line and
    // the answer is false.
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1) & 1) != 0;
  }
  return false;
}

bool wait_until_it_catches(testing::ProgramRun& run, int number) {
  // Up to 5000 looks 200 microseconds apart, about a second, ending early if the run does. A
  // signal sent before the handler is set would kill the process outright, with no message to
  // check.
  for (int look = 0; look < 5000 && run.running(); ++look) {
    if (catches_signal(run.pid(), number)) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

const std::string ended_on_request = "keldoran-encode: ended on request; no unfinished output was kept\n";

// A run left waiting on its input is still there, and a SIGTERM then ends
// it at once, saying so.
void expect_waiting_run_ends_on_request(testing::ProgramRun& run) {
  ASSERT_TRUE(wait_until_it_catches(run, SIGTERM));
  // Still running after this pause shows that the program is held up by its input and has not
  // simply been too slow to finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(run.running());
  run.send_signal(SIGTERM);
  // Status 1 means that the program ended itself in an orderly way; the short limit shows that the
  // signal breaks off the read and does not wait for more input.
  EXPECT_EQ(run.wait(std::chrono::seconds(1)), std::optional<int>(1));
  EXPECT_EQ(run.errors(), ended_on_request);
}

// A request to end is heard while the picture is read, even from a pipe
// that never ends, and no unfinished output, not even a hidden one, stays.
TEST(KeldoranEncode, SignalsEndTheRunAndLeaveNoFile) {
  TempDir dir;
  ASSERT_TRUE(write_png_file(dir.path() / "tall.png", grey_picture(200, 32767)));
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  // Twelve rounds with pauses from 0 to 44 ms, so signals arrive at different stages of the work.
  // The signals take turns, which gives each of the three four different pauses.
  for (int delay = 0; delay < 12; ++delay) {
    SCOPED_TRACE(delay);
    testing::ProgramRun run({encode, "tall.png", "-o", "out.dat"}, dir.path(), {}, testing::ProgramRun::Output::file);
    // Its handlers come before the picture is read, long before it ends.
    ASSERT_TRUE(wait_until_it_catches(run, signals[delay % 3]));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay * 4));
    run.send_signal(signals[delay % 3]);
    std::optional<int> status = run.wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    // Both endings are right, depending on which came first. Status 0 means the file was complete,
    // so it must load in full, and it is removed for the next round; otherwise no output may
    // remain.
    if (*status == 0) {
      EXPECT_EQ(load(dir.path() / "out.dat").row_count, 32767);
      fs::remove(dir.path() / "out.dat");
    } else {
      EXPECT_EQ(*status, 1);
      EXPECT_EQ(run.errors(), ended_on_request);
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"tall.png"});
  }

  // A pipe that stops after the header.
  fs::path pipe = dir.path() / "slow.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // On Linux, opening a pipe for reading and writing does not wait for another side. The
  // descriptor also counts as a writer, so the encoder sees no end of input and waits for more.
  int writer = open(pipe.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  std::string start = png_start(100, 5);
  // The 33 bytes fit into the pipe's buffer, so this write finishes before any reader exists.
  ASSERT_EQ(write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  testing::ProgramRun run({encode, "slow.png", "-o", "out.dat"}, dir.path(), {}, testing::ProgramRun::Output::file);
  ASSERT_NO_FATAL_FAILURE(expect_waiting_run_ends_on_request(run));
  close(writer);

  // A pipe that never stops giving: the white space of a header.
  fs::path endless = dir.path() / "endless.pgm";
  ASSERT_EQ(mkfifo(endless.c_str(), 0600), 0);
  // Without blocking, a full pipe makes the write fail at once, so the feeder gets back to its
  // `stop` check even after the encoder has gone. As this descriptor is a reader too, writing then
  // raises no SIGPIPE.
  writer = open(endless.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // Atomic because the test's thread sets it while the feeder reads it.
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    const std::string spaces(4096, ' ');
    if (write(writer, "P2 ", 3) != 3) return;
    while (!stop) {
      // A failed write usually means that the pipe is full, so the feeder rests briefly before it
      // tries again.
      if (write(writer, spaces.data(), spaces.size()) < 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  testing::ProgramRun fed({encode, "endless.pgm", "-o", "out.dat"}, dir.path(), {}, testing::ProgramRun::Output::file);
  ASSERT_NO_FATAL_FAILURE(expect_waiting_run_ends_on_request(fed));
  // Must come before the join, which would otherwise wait for a loop that does not end. The
  // descriptor is closed after the join because the feeder writes to it until then.
  stop = true;
  feeder.join();
  close(writer);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"endless.pgm", "slow.png", "tall.png"}));
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by a macro of its own, Clang through __has_feature. That
// test is nested below, since a compiler without __has_feature could not parse it in the same
// condition.
#define KELDORAN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELDORAN_ADDRESS_SANITIZER 1
#endif
#endif

// Memory that cannot be had is told as "Out of memory" with status 1, never
// a crash, and nothing is written.
TEST(KeldoranEncode, RunningOutOfMemorySaysSo) {
#ifdef KELDORAN_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#else
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "no prlimit";
  // 4096 by 4096 is 16777216 pixels, exactly the most that --fit takes, so the size check lets it
  // pass and the memory limit is what stops it.
  PngPicture large = grey_picture(4096, 4096);
  // Its pixels come to 32,000,000 bytes against a limit of 20,000,000. Interlacing spreads a row
  // over several passes through the file, so finished rows cannot be had one by one. Equal bytes
  // throughout keep the pairs equal.
  PngPicture interlaced{200, 20000, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, {}, {}};
  interlaced.bytes.assign(200u * 20000u * 8u, 0x41);
  const struct {
    const char* name;
    PngPicture picture;
    std::vector<std::string> options;
    const char* limit;
  } cases[] = {
      {"held_for_fit", large, {"--fit"}, "--as=40000000"},
      {"interlaced_16_bit_colour", interlaced, {"--pairs", "left"}, "--as=20000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(write_png_file(dir.path() / "pic.png", c.picture));
    // Small pictures still go through under the same limit.
    ASSERT_TRUE(write_png_file(dir.path() / "small.png", grey_picture(100, 2)));
    // Shows that the limit leaves room for the program itself, so the later failure comes from the
    // size of the picture and not from a program that could not start.
    ASSERT_EQ(testing::run_process({"/usr/bin/prlimit", c.limit, encode, "small.png", "-o", "small.dat"}, dir.path())
                  .exit_status,
              0);
    // prlimit sets the limit and then becomes the encoder, so the status and the message checked
    // below are the encoder's own.
    std::vector<std::string> argv{"/usr/bin/prlimit", c.limit, encode};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"pic.png", "-o", "land.dat"});
    ProcessResult result = testing::run_process(argv, dir.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "keldoran-encode: Out of memory\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"pic.png", "small.dat", "small.png"}));
  }
#endif
}

}  // namespace
}  // namespace keldoran
