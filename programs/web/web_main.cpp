// The viewer inside the web page's worker. The worker puts the chosen
// landscape at keldoran.dat in the current directory of the in-memory file
// system, as the program expects it, and calls keldoran_run; the page then
// shows the last frame and waits for the key itself.

#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "screen/memory_display.hpp"
#include "viewer/program.hpp"

namespace keldoran {

namespace {

// The frame as the page draws it, red, green, blue and alpha per pixel,
// and what the run wrote to standard output.
struct WebRunState {
  std::array<std::uint8_t, std::size_t{screen_width} * screen_height * 4> rgba{};
  std::string output;
};

WebRunState web_run;

constexpr const char* output_path = "/tmp/keldoran-output";

std::string read_whole(int fd) {
  std::string bytes;
  char chunk[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t count; (count = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(count));
  return bytes;
}

void keep_frame(const MemoryDisplay& display, const Palette& palette) {
  web_run.rgba.fill(0);
  if (!display.shown_pixels()) return;
  const Raster& pixels = *display.shown_pixels();
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Rgb6& colour = palette[pixels[i]];
    web_run.rgba[4 * i] = widen_component(colour.red);
    web_run.rgba[4 * i + 1] = widen_component(colour.green);
    web_run.rgba[4 * i + 2] = widen_component(colour.blue);
    web_run.rgba[4 * i + 3] = 255;
  }
}

}  // namespace

}  // namespace keldoran

extern "C" {

// One whole run of the program, to its end; the key wait ends at once.
// Standard output is a file of its own, so the page gets the report's bytes
// as the program wrote them.
EMSCRIPTEN_KEEPALIVE void keldoran_run() {
  using namespace keldoran;
  ProgramConsole console;
  console.output_fd = ::open(output_path, O_RDWR | O_CREAT | O_TRUNC, 0600);
  // A page is the console for output, so the caption is drawn; there is no
  // terminal to answer a key prompt: the page waits for the key.
  console.flags = ConsoleFlags{.input = false, .output = true};
  console.signals = std::nullopt;
  MemoryDisplay display;
  ProgramOutcome outcome = run_program(display, console);
  keep_frame(display, outcome.palette);
  web_run.output = read_whole(console.output_fd);
  ::close(console.output_fd);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* keldoran_frame() { return keldoran::web_run.rgba.data(); }
EMSCRIPTEN_KEEPALIVE const char* keldoran_output() { return keldoran::web_run.output.c_str(); }
EMSCRIPTEN_KEEPALIVE std::size_t keldoran_output_size() { return keldoran::web_run.output.size(); }

}
