/*
 * Compares a shown picture with its stored golden by reading both back as indexed PNGs. The
 * overload for a Frame first writes the screen to the -ACTUAL.png path and then hands that path to
 * the overload for files, so one comparison serves both. A mismatch leaves that picture in place
 * and a match removes it.
 */
#include "tests/golden_image.hpp"

#include <cstdio>

#include "picture/png_image.hpp"
#include "tests/png_reader.hpp"

namespace keldoran::testing {

namespace {

namespace fs = std::filesystem;

const fs::path golden_folder = KELDORAN_TEST_DATA;
// In the build tree: nothing a failed run writes lands among the sources.
const fs::path actual_folder = KELDORAN_GOLDEN_ACTUAL;

fs::path actual_path(const std::string& name) { return actual_folder / (name + "-ACTUAL.png"); }

}  // namespace

::testing::AssertionResult matches_golden(const std::string& name, const fs::path& shown_png) {
  const fs::path golden = golden_folder / (name + ".png");
  const fs::path actual = actual_path(name);
  IndexedPng expected = read_indexed_png(golden.string());
  if (!expected.valid) return ::testing::AssertionFailure() << golden << ": " << expected.problem;
  std::error_code ignored;
  if (same_picture(expected, read_indexed_png(shown_png.string()))) {
    fs::remove(actual, ignored);
    return ::testing::AssertionSuccess();
  }
  fs::create_directories(actual_folder, ignored);
  // A Frame was already written to this very path, and a file cannot be copied onto itself.
  if (shown_png != actual) fs::copy_file(shown_png, actual, fs::copy_options::overwrite_existing, ignored);
  return ::testing::AssertionFailure() << "not the picture in " << golden << "; the one shown is in " << actual;
}

::testing::AssertionResult matches_golden(const std::string& name, const Frame& shown) {
  std::error_code ignored;
  fs::create_directories(actual_folder, ignored);
  const fs::path actual = actual_path(name);
  std::FILE* file = std::fopen(actual.c_str(), "wb");
  if (file == nullptr) return ::testing::AssertionFailure() << "cannot write " << actual;
  std::string problem;
  bool written = write_indexed_png(file, shown, PictureShape{}, default_compression, problem);
  // fclose comes first in the test so that the file is closed even after a failed write; it also
  // reports bytes that could not be flushed.
  if (std::fclose(file) != 0 || !written) return ::testing::AssertionFailure() << actual << ": " << problem;
  return matches_golden(name, actual);
}

}  // namespace keldoran::testing
