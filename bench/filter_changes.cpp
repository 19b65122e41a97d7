// Tells how much of each landscape the viewer's two filter passes rewrite:
// the samples on screen that differ after the despeckle pass and after the
// smoothing pass from what loading drew.
//
//   filter-changes LANDSCAPE...

#include <cstdio>
#include <string>

#include "headless/headless_run.hpp"
#include "viewer/image_layout.hpp"

namespace {

using namespace keldoran;

int changed_samples(const HeadlessRun& loaded, const HeadlessRun& filtered, int rows) {
  int changed = 0;
  for (int y = 0; y < rows; ++y) {
    for (int k = 0; k < samples_per_row; ++k) {
      std::size_t at = static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(sample_column(k));
      changed += loaded.pixels[at] != filtered.pixels[at];
    }
  }
  return changed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: filter-changes LANDSCAPE...\n");
    return 2;
  }
  std::printf("%-28s %8s %12s %12s\n", "landscape", "samples", "despeckle", "both passes");
  for (int i = 1; i < argc; ++i) {
    LandscapeLocation location{LandscapeLocation::Kind::path, argv[i]};
    HeadlessRun loaded = run_headless(location, Phase::landscape);
    HeadlessRun despeckled = run_headless(location, Phase::despeckle);
    HeadlessRun smoothed = run_headless(location, Phase::smoothing);
    // The rows on screen that hold the landscape, not its repeated last row.
    int rows = std::min<int>(loaded.row_count - (loaded.outcome.stopped_at_row_limit() ? 0 : 1), screen_height);
    int samples = rows * samples_per_row;
    int after_despeckle = changed_samples(loaded, despeckled, rows);
    int after_both = changed_samples(loaded, smoothed, rows);
    std::printf("%-28s %8d %6d %4.1f %% %6d %4.1f %%\n", argv[i], samples, after_despeckle,
                100.0 * after_despeckle / samples, after_both, 100.0 * after_both / samples);
  }
  return 0;
}
