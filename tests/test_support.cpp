/*
 * Gives the tests temporary files, a changed working directory, landscape records, viewer runs and
 * a screen on an in-memory display. The objects that alter the file system or the process undo it
 * in their destructors, so a test keeps them alive for as long as it needs the effect. The cell
 * functions return the same layout, row by row from the top left, so that a cell cut from a raster
 * can be compared directly with an expected one.
 */
#include "tests/test_support.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "screen/font.hpp"
#include "viewer/image_layout.hpp"

namespace keldoran::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "keldoran-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so the string must be writable and is read only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away its own write permission, which would stop the removal. Errors go
  // into `ignored` so that the destructor does not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, std::string_view bytes) const {
  std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is closed as the function returns, so the caller finds all the bytes in the file.
  return file;
}

// The old directory is saved before the change. The setting is shared by the whole process.
CurrentDirectory::CurrentDirectory(const std::filesystem::path& path) : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

CurrentDirectory::~CurrentDirectory() { std::filesystem::current_path(saved_); }

int error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunTimeError& error) {
    // Exceptions of other types pass through to the caller; 0 stands for a call that raised
    // nothing.
    return error.number;
  }
  return 0;
}

std::string record(const std::vector<int>& samples, std::string_view separator, std::string_view end) {
  std::string text;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The separator goes between groups of 25 samples and not after the last: 26 samples give 25
    // pairs of digits, the separator and one more pair.
    if (i > 0 && i % 25 == 0) text += separator;
    char digits[3];
    // The mask keeps the number to two digits, as the buffer needs: -1 is written as FF.
    std::snprintf(digits, sizeof digits, "%02X", samples[i] & 0xFF);
    text += digits;
  }
  text += end;
  return text;
}

std::vector<int> same_samples(int value) { return std::vector<int>(samples_per_row, value); }

std::vector<int> ViewerRun::row(int y) const {
  std::vector<int> samples;
  for (int k = 0; k < samples_per_row; ++k) samples.push_back(sample(y, k));
  return samples;
}

ViewerRun run_viewer_at(const LandscapeLocation& location, Phase phase) {
  return ViewerRun{run_headless(location, phase)};
}

ViewerRun run_viewer_on(std::string_view landscape, Phase phase) {
  TempDir dir;
  LandscapeLocation location{LandscapeLocation::Kind::path, dir.write("landscape.dat", landscape).string()};
  // The run is over before `dir` is destroyed, so the file exists for all of it.
  return run_viewer_at(location, phase);
}

TestScreen::TestScreen(StandardOutput redirect) : output(redirect), screen(display, output) {
  screen.set_graphics_mode();
}

void TestScreen::draw(const std::vector<std::vector<int>>& rows) {
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t k = 0; k < rows[y].size(); ++k) {
      // A sample covers two pixels side by side, this column and the next.
      auto x = static_cast<std::int16_t>(sample_column(static_cast<int>(k)));
      auto colour = static_cast<std::int16_t>(rows[y][k]);
      screen.write_pixel(x, static_cast<std::int16_t>(y), colour);
      screen.write_pixel(static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y), colour);
    }
  }
}

bool TestScreen::pairs_equal() const {
  for (std::int16_t y = 0; y < screen_height; ++y) {
    // x is the left pixel of a pair, so the last pair is included and its right pixel is x + 1.
    for (std::int16_t x = first_image_column; x <= last_pair_column; x += pair_width) {
      if (screen.read_pixel(x, y) != screen.read_pixel(static_cast<std::int16_t>(x + 1), y)) return false;
    }
  }
  return true;
}

Cell cell_at(const Raster& pixels, int row, int column) {
  Cell cell{};
  for (std::size_t y = 0; y < font_height; ++y) {
    for (std::size_t x = 0; x < font_width; ++x) {
      // Row 2, column 3 starts at pixel row 8 and pixel column 16, index 8 * 320 + 16 = 2576.
      cell[y * font_width + x] = pixels[(font_height * static_cast<std::size_t>(row - 1) + y) * screen_width +
                                        font_width * static_cast<std::size_t>(column - 1) + x];
    }
  }
  return cell;
}

Cell glyph_cell(char byte, int colour) {
  const Glyph& glyph = glyph_for(static_cast<std::uint8_t>(byte));
  Cell cell{};
  for (std::size_t y = 0; y < font_height; ++y) {
    for (std::size_t x = 0; x < font_width; ++x) {
      // The highest bit is the leftmost pixel: a glyph row of 0x81 colours columns 0 and 7 and
      // leaves the rest 0.
      cell[y * font_width + x] = (glyph[y] & (0x80u >> x)) ? static_cast<std::uint8_t>(colour) : std::uint8_t{0};
    }
  }
  return cell;
}

Cell filled_cell(int colour) {
  Cell cell;
  cell.fill(static_cast<std::uint8_t>(colour));
  return cell;
}

std::regex report_of(const std::string& error) {
  // The error text becomes part of the pattern unescaped, so characters special to regular
  // expressions act as such.
  return std::regex{"\r\n" + error + " in line 0 of module KELDORAN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"};
}

}  // namespace keldoran::testing
