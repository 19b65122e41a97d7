// keldoran: shows keldoran.dat from the current directory full screen,
// filtered, with its caption, until a key is pressed.

#include <cstdio>
#include <cstring>

#include "screen/desktop/sdl_display.hpp"
#include "viewer/program.hpp"

namespace {

constexpr const char* usage =
    "usage: keldoran\n"
    "Shows the landscape in keldoran.dat, read from the current folder, full\n"
    "screen, filtered and with its caption; any key ends it.\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

// The viewer takes no arguments; these two only answer and never open a
// window. Anything else is ignored.
bool answered_without_running(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("keldoran %s\n", KELDORAN_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answered_without_running(argc, argv)) return 0;
  keldoran::SdlDisplay display;
  return keldoran::run_program(display, keldoran::ProgramConsole{}).run.exit_status;
}
