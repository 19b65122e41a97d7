// keldoran: shows keldoran.dat from the current directory full screen,
// filtered, with its caption, until a key is pressed.

#include "runtime/run_time.hpp"
#include "screen/screen.hpp"
#include "screen/sdl_display.hpp"
#include "viewer/viewer.hpp"

int main() {
  keldoran::RunTime run_time;
  keldoran::SdlDisplay display;
  keldoran::Screen screen(display, run_time.standard_output);
  keldoran::StartOptions options;
  options.display = &display;
  options.echo = &screen;
  return keldoran::start_program(run_time, options, [&] {
    keldoran::Viewer viewer(run_time, screen);
    keldoran::run_viewer(viewer);
  });
}
