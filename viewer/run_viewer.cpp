#include "runtime/int16.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

namespace {

void finished(Viewer& viewer, Phase phase, bool present = true) {
  if (present) viewer.screen.present();
  if (viewer.watcher != nullptr) viewer.watcher->phase_done(phase, viewer.screen);
}

}  // namespace

void run_viewer(Viewer& viewer) {
  Screen& screen = viewer.screen;
  screen.set_graphics_mode();
  // Until the landscape's rows, every pixel is colour 0, black in both
  // palettes: a frame would show nothing new.
  finished(viewer, Phase::graphics_mode, false);
  load_palette_bands(screen);
  finished(viewer, Phase::palette_bands, false);
  viewer.state.row_count = load_landscape(viewer);
  finished(viewer, Phase::landscape);
  despeckle_pass(screen, sub16(viewer.state.row_count, 1));
  finished(viewer, Phase::despeckle);
  smoothing_pass(screen, sub16(viewer.state.row_count, 3));
  finished(viewer, Phase::smoothing);
  show_caption_and_wait(screen);
  finished(viewer, Phase::caption);
  end_program(viewer.run_time);
}

}  // namespace keldoran
