#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/png_reader.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

const std::string encode = KELDORAN_ENCODE;
const std::string render = KELDORAN_RENDER;

// A picture as its file stores it: one value per channel, a byte each
// below 16 bits (libpng packs small depths), most significant byte first
// for 16 bits.
struct PngPicture {
  int width = 100;
  int height = 1;
  int colour_type = PNG_COLOR_TYPE_GRAY;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> bytes;
};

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
  std::size_t row_bytes = static_cast<std::size_t>(picture.width) * channels_of(picture.colour_type) *
                          (picture.bit_depth == 16 ? 2 : 1);
  std::vector<png_bytep> rows;
  for (int y = 0; y < picture.height; ++y) {
    rows.push_back(const_cast<png_bytep>(picture.bytes.data()) + static_cast<std::size_t>(y) * row_bytes);
  }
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
    if (picture.bit_depth < 8) png_set_packing(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return written;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

testing::ViewerRun load(const fs::path& landscape, Phase phase = Phase::landscape) {
  return testing::run_viewer_at(LandscapeLocation{LandscapeLocation::Kind::path, landscape.string()}, phase);
}

int pattern(int row, int k) { return (row * 37 + k * 11) % 256; }

// Colours whose luma is known: (299 R + 587 G + 114 B) / 1000, halves up.
struct KnownColour {
  std::uint8_t red, green, blue;
  int luma;
};
constexpr KnownColour known_colours[] = {
    {255, 0, 0, 76}, {0, 255, 0, 150}, {0, 0, 255, 29}, {10, 20, 30, 18}, {1, 1, 2, 1}, {255, 255, 255, 255},
};
constexpr int known_count = static_cast<int>(std::size(known_colours));

// One picture and the samples the viewer must show for it. `pixel` gives
// the file's channel values of pixel `column` of `row`.
struct RoundTripCase {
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
        if (c.bit_depth == 16) picture.bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        picture.bytes.push_back(static_cast<std::uint8_t>(value));
      }
    }
  }
  return picture;
}

int pair_sample(int width, int column) { return width == 200 ? column / 2 : column; }

std::vector<png_color> coloured_palette(int entries = 256) {
  std::vector<png_color> palette;
  for (int i = 0; i < entries; ++i) {
    palette.push_back(png_color{static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2), 7});
  }
  return palette;
}

std::vector<png_color> known_palette() {
  std::vector<png_color> palette;
  for (const KnownColour& colour : known_colours) palette.push_back(png_color{colour.red, colour.green, colour.blue});
  return palette;
}

std::vector<RoundTripCase> round_trip_cases() {
  auto grey = [](int width) {
    return [width](int y, int x) { return std::vector<int>{pattern(y, pair_sample(width, x))}; };
  };
  return {
      {"grey8_one_row", 100, 1, PNG_COLOR_TYPE_GRAY, 8, {}, grey(100), pattern},
      {"grey8_pairs_199_rows", 200, 199, PNG_COLOR_TYPE_GRAY, 8, {}, grey(200), pattern},
      {"grey8_interlaced_200_rows", 100, 200, PNG_COLOR_TYPE_GRAY, 8, {}, grey(100), pattern, {}, true},
      {"grey8_32767_rows", 100, 32767, PNG_COLOR_TYPE_GRAY, 8, {}, grey(100), pattern},
      // 17 times the 4-bit level is the same grey on 0..255.
      {"grey4_widened", 100, 3, PNG_COLOR_TYPE_GRAY, 4, {},
       [](int y, int x) { return std::vector<int>{(y + x) % 16}; }, [](int y, int k) { return (y + k) % 16 * 17; }},
      // Rounded, not cut to the high byte: s * 257 + 128 is nearest to s.
      {"grey16_rounded", 100, 200, PNG_COLOR_TYPE_GRAY, 16, {},
       [](int y, int x) { return std::vector<int>{std::min(pattern(y, x) * 257 + 128, 65535)}; }, pattern},
      {"grey16_alpha_ignored", 200, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {},
       [](int y, int x) { return std::vector<int>{pattern(y, x / 2) * 257 - (pattern(y, x / 2) > 0 ? 128 : 0), x % 3 == 0 ? 0 : 65535}; },
       pattern},
      {"rgb8_luma_201_rows", 100, 201, PNG_COLOR_TYPE_RGB, 8, {},
       [](int y, int x) {
         if (x % 2 == 0) return std::vector<int>{pattern(y, x), pattern(y, x), pattern(y, x)};
         const KnownColour& colour = known_colours[(y + x) % known_count];
         return std::vector<int>{colour.red, colour.green, colour.blue};
       },
       [](int y, int k) { return k % 2 == 0 ? pattern(y, k) : known_colours[(y + k) % known_count].luma; }},
      {"rgba8_pairs_alpha_ignored", 200, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, {},
       [](int y, int x) {
         int s = pattern(y, x / 2);
         return std::vector<int>{s, s, s, (x * 40) % 256};
       },
       pattern},
      {"rgb16_pairs", 200, 3, PNG_COLOR_TYPE_RGB, 16, {},
       [](int y, int x) {
         const KnownColour& colour = known_colours[(y + x / 2) % known_count];
         return std::vector<int>{colour.red * 257, colour.green * 257, colour.blue * 257};
       },
       [](int y, int k) { return known_colours[(y + k) % known_count].luma; }},
      {"palette_colours_as_luma", 200, 200, PNG_COLOR_TYPE_PALETTE, 8, {},
       [](int y, int x) { return std::vector<int>{(y + x / 2) % known_count}; },
       [](int y, int k) { return known_colours[(y + k) % known_count].luma; }, known_palette()},
      {"palette_indexes", 100, 200, PNG_COLOR_TYPE_PALETTE, 8, {"--index"}, grey(100), pattern, coloured_palette()},
      {"palette_4bit_indexes_pairs", 200, 2, PNG_COLOR_TYPE_PALETTE, 4, {"--index"},
       [](int y, int x) { return std::vector<int>{(y + x / 2) % 16}; }, [](int y, int k) { return (y + k) % 16; },
       coloured_palette(16)},
      // A pair's mean rounds its half up; left takes the left pixel.
      {"pairs_mean", 200, 2, PNG_COLOR_TYPE_GRAY, 8, {"--pairs", "mean"},
       [](int y, int x) { return std::vector<int>{std::min(pattern(y, x / 2) + x % 2, 255)}; },
       [](int y, int k) { return std::min(pattern(y, k) + 1, 255); }},
      {"pairs_left", 200, 2, PNG_COLOR_TYPE_GRAY, 8, {"--pairs", "left"},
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

TEST(KeldoranEncode, EveryPictureItTakesLoadsBackExactly) {
  for (const RoundTripCase& c : round_trip_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(write_png_file(dir.path() / "pic.png", picture_of(c)));
    std::vector<std::string> argv{encode, "-v"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"pic.png", "-o", "land.dat"});
    ProcessResult result = testing::run_process(argv, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "keldoran-encode: land.dat: " + std::to_string(c.height) + " records from pic.png\n");

    testing::ViewerRun run = load(dir.path() / "land.dat");
    if (c.height < 32767) {
      // The read that finds no more data ends loading with one more row,
      // which repeats the last record.
      EXPECT_EQ(run.row_count, c.height + 1);
      EXPECT_EQ(run.outcome.first_trapped_error, 62);
    } else {
      EXPECT_EQ(run.row_count, 32767);
      EXPECT_TRUE(run.outcome.stopped_at_row_limit());
    }
    int shown = std::min(c.height, 200);
    for (int y = 0; y < shown; ++y) {
      for (int k = 0; k < 100; ++k) ASSERT_EQ(run.sample(y, k), c.sample(y, k)) << "row " << y << " sample " << k;
    }
    if (c.height < 200) {
      EXPECT_EQ(run.row(c.height), run.row(c.height - 1));
    }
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
  ASSERT_EQ(testing::run_process({render, "-o", "screen.png", "orig.dat"}, dir.path()).exit_status, 0);
  ProcessResult result = testing::run_process({encode, "--index", "screen.png"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.err;

  testing::IndexedPng screen = testing::read_indexed_png((dir.path() / "screen.png").string());
  ASSERT_TRUE(screen.valid);
  testing::ViewerRun run = load(dir.path() / "keldoran.dat");
  EXPECT_EQ(run.row_count, 201);
  for (int y = 0; y < 200; ++y) {
    for (int x = 100; x < 300; ++x) ASSERT_EQ(run.pixel(x, y), screen.indexes[static_cast<std::size_t>(y * 320 + x)]) << x << "," << y;
  }
}

std::string joined_records(const std::vector<std::vector<int>>& rows, std::string_view separator, std::string_view end,
                           bool quoted) {
  std::string text;
  for (const std::vector<int>& samples : rows) {
    std::string record = testing::record(samples, "", "");
    for (int field = 0; field < 4; ++field) {
      std::string digits = record.substr(static_cast<std::size_t>(field) * 50, 50);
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
    ProcessResult result = testing::run_process({encode, "--layout", layout, "-o", output, "pic.png"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(file_bytes(dir.path() / output), text);
    result = testing::run_process({render, "-v", "-o", std::string(layout) + ".png", output}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "keldoran-render: 4 rows, the whole file\n");
    std::string screen = file_bytes(dir.path() / (std::string(layout) + ".png"));
    if (first_screen.empty()) first_screen = screen;
    EXPECT_EQ(screen, first_screen);
  }
  EXPECT_EQ(load(dir.path() / "records.dat").row(2), rows[2]);
}

PngPicture grey_picture(int width, int height) {
  PngPicture picture{width, height, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}};
  picture.bytes.assign(static_cast<std::size_t>(width) * height, 90);
  return picture;
}

TEST(KeldoranEncode, RefusesWhatALandscapeCannotHoldAndWritesNothing) {
  PngPicture unequal = grey_picture(200, 4);
  unequal.bytes[2 * 200 + 61] = 91;
  PngPicture grey16 = grey_picture(100, 1);
  grey16.bit_depth = 16;
  grey16.bytes.resize(200);
  PngPicture rgb = grey_picture(100, 1);
  rgb.colour_type = PNG_COLOR_TYPE_RGB;
  rgb.bytes.resize(300);
  PngPicture screen_wide = grey_picture(320, 2);
  screen_wide.bytes[320 + 161] = 0;

  struct Refusal {
    const char* name;
    std::optional<PngPicture> picture;
    std::string other_bytes;
    std::vector<std::string> options;
    std::string message;
  };
  const Refusal refusals[] = {
      {"too_wide", grey_picture(150, 2), "", {},
       "pic.png is 150 pixels wide; a landscape picture is 100 (a sample a column) or 200 (a pixel pair a sample) "
       "pixels wide, or 320 (a whole screen)"},
      {"too_tall", grey_picture(100, 32768), "", {}, "pic.png is 32768 rows high; a landscape holds at most 32767 rows"},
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
      {"not_a_png", std::nullopt, "4F4F,4F4F\r\n", {}, "pic.png: not a readable PNG picture (Not a PNG file)"},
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
    std::vector<std::string> before = names_in(dir.path());
    std::string picture_bytes = file_bytes(dir.path() / "pic.png");
    std::vector<std::string> argv{encode};
    argv.insert(argv.end(), refusal.options.begin(), refusal.options.end());
    if (std::find(refusal.options.begin(), refusal.options.end(), "absent.png") == refusal.options.end()) {
      argv.push_back("pic.png");
    }
    ProcessResult result = testing::run_process(argv, dir.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "keldoran-encode: " + refusal.message + "\n");
    EXPECT_EQ(names_in(dir.path()), before);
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
      {{}, "keldoran-encode: missing PICTURE\n"},
      {{"pic.png", "more.png"}, "keldoran-encode: extra operand 'more.png'\n"},
  };
  TempDir dir;
  ASSERT_TRUE(write_png_file(dir.path() / "pic.png", grey_picture(100, 2)));
  for (const auto& [options, message] : cases) {
    std::vector<std::string> argv{encode};
    argv.insert(argv.end(), options.begin(), options.end());
    ProcessResult result = testing::run_process(argv, dir.path());
    EXPECT_EQ(result.exit_status, 2) << message;
    EXPECT_EQ(result.err, message + try_help);
    EXPECT_FALSE(fs::exists(dir.path() / "keldoran.dat")) << message;
  }
}

TEST(KeldoranEncode, DoubleDashEndsOptionsAndHelpAndVersionExitWithZero) {
  TempDir dir;
  ASSERT_TRUE(write_png_file(dir.path() / "-v.png", grey_picture(100, 2)));
  ProcessResult result = testing::run_process({encode, "-o", "out.dat", "--", "-v.png"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(load(dir.path() / "out.dat").sample(1, 99), 90);
  for (const char* option : {"--help", "-h", "--version"}) {
    result = testing::run_process({encode, option}, dir.path());
    EXPECT_EQ(result.exit_status, 0) << option;
    EXPECT_NE(result.out.find("keldoran-encode"), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace keldoran
