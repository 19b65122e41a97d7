#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/run_time.hpp"
#include "screen/memory_display.hpp"
#include "screen/screen.hpp"
#include "headless/headless_run.hpp"
#include "viewer/image_layout.hpp"
#include "viewer/viewer.hpp"
#include "tests/process.hpp"

namespace keldoran::testing {

// A fresh directory under the system's temporary one, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// Runs the current directory somewhere else for a test's lifetime.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& path);
  ~CurrentDirectory();

 private:
  std::filesystem::path saved_;
};

// The number of the run-time error `call` raises; 0 when it raises none.
int error_of(const std::function<void()>& call);

// A record of four 50-digit fields from 100 samples, separated as given.
std::string record(const std::vector<int>& samples, std::string_view separator = ",", std::string_view end = "\r\n");
std::vector<int> same_samples(int value);

// The whole viewer on an in-memory display, the screen kept after `phase`.
struct ViewerRun : HeadlessRun {

  // Sample k of screen row y: the left pixel of its pair.
  int sample(int y, int k) const { return pixels[static_cast<std::size_t>(y) * screen_width + sample_column(k)]; }
  int pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * screen_width + x]; }
  std::vector<int> row(int y) const;
};
ViewerRun run_viewer_on(std::string_view landscape, Phase phase = Phase::landscape);
ViewerRun run_viewer_at(const LandscapeLocation& location, Phase phase = Phase::landscape);

// A screen on an in-memory display, switched to the graphics mode; text goes
// to `output` when that is not the console.
struct TestScreen {
  explicit TestScreen(StandardOutput redirect = {});
  StandardOutput output;
  MemoryDisplay display;
  Screen screen;
  // Writes the samples of `rows` as pixel pairs from screen row 0 down.
  void draw(const std::vector<std::vector<int>>& rows);
  int sample(int y, int k) const { return screen.read_pixel(static_cast<std::int16_t>(sample_column(k)), static_cast<std::int16_t>(y)); }
  // Both pixels of every pair agree.
  bool pairs_equal() const;
};

// The 8x8 pixels of text cell (row, column), both from 1.
using Cell = std::array<std::uint8_t, 64>;
Cell cell_at(const Raster& pixels, int row, int column);
// A cell as the glyph of `byte` drawn in `colour` on 0 shows it.
Cell glyph_cell(char byte, int colour);
Cell filled_cell(int colour);

// The viewer's report of `error` ("File not found") alone on its lines, at
// whatever address.
std::regex report_of(const std::string& error);

// The caption as output that is not the console receives it.
inline const std::string redirected_caption =
    "Torv\r\n landscape\r\n  viewer\r\n   with\r\n    filter\r\n\r\nKELDORAN v1\r\n rebuilt\r\n"
    "  in C++\r\n\r\nPress\r\n any\r\n  key!\r\n";

}  // namespace keldoran::testing
