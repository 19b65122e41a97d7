// keldoran: shows a landscape full screen, filtered, with its caption,
// until a key is pressed; by default keldoran.dat from the current
// directory.

#include <getopt.h>

#include <optional>

#include "cli/command_line.hpp"
#include "runtime/platform/arguments.hpp"
#include "screen/desktop/sdl_display.hpp"
#include "viewer/program.hpp"

namespace {

constexpr const char* program_name = "keldoran";

constexpr const char* usage_text = "usage: keldoran [FILE]\n";

constexpr const char* help_text =
    "Shows a landscape full screen, filtered and with its caption; any key ends it.\n"
    "\n"
    "  FILE       the landscape to show; - reads standard input; by default\n"
    "             keldoran.dat in the current folder, any letter case\n"
    "  --help     show this help\n"
    "  --version  show the version\n"
    "\n"
    "A landscape that cannot be opened is reported on standard output, or in the\n"
    "window when started from a launcher. The exit status is 0 after every run,\n"
    "2 for a wrong command line.\n";

// FILE, or the viewer's own lookup of keldoran.dat when none is named.
// Help, the version and a wrong command line answer without a window.
keldoran::LandscapeLocation read_command_line(int argc, char** argv) {
  enum { help = 256, version };
  static const option long_options[] = {
      {"help", no_argument, nullptr, help},
      {"version", no_argument, nullptr, version},
      {nullptr, 0, nullptr, 0},
  };
  argv[0] = const_cast<char*>(program_name);
  int choice;
  while ((choice = getopt_long(argc, argv, "", long_options, nullptr)) != -1) {
    switch (choice) {
      case help:
        keldoran::show_help(usage_text, help_text);
      case version:
        keldoran::show_version(program_name, KELDORAN_VERSION);
      default:
        keldoran::usage_error("");
    }
  }
  if (argc - optind > 1) keldoran::usage_error("only one FILE can be shown");
  if (optind == argc) return {};
  return keldoran::landscape_operand(argv[optind]);
}

}  // namespace

int main(int argc, char** argv) {
  // Only the command line answers by the tools' rules; a run that starts
  // always ends with status 0.
  std::optional<keldoran::LandscapeLocation> landscape;
  int answered = keldoran::run_tool(program_name, [&] {
    landscape = read_command_line(argc, keldoran::utf8_arguments(argc, argv));
    return 0;
  });
  if (!landscape) return answered;
  keldoran::SdlDisplay display;
  return keldoran::run_program(display, keldoran::ProgramConsole{}, *landscape).run.exit_status;
}
