// keldoran-render: runs the viewer without a display or a key wait and
// writes its screen as an indexed PNG.

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/errors.hpp"
#include "runtime/input_file.hpp"
#include "runtime/standard_descriptors.hpp"
#include "tools/png_image.hpp"
#include "tools/headless_run.hpp"

namespace {

using namespace keldoran;

constexpr const char* program = "keldoran-render";
// Status 1 means the run or the writing failed; 2 means the command was wrong, which includes a
// PNG that would go to a terminal.
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

constexpr const char* usage_text =
    "usage: keldoran-render [-o FILE] [--no-caption] [--scale N] [-v] [INPUT]\n";

constexpr const char* help_text =
    "Runs the KELDORAN viewer on a landscape without a display and writes its\n"
    "screen as a 320x200 indexed PNG, every pixel the palette index the viewer shows.\n"
    "\n"
    "  INPUT              the landscape file; - reads standard input; by default\n"
    "                     keldoran.dat in the current directory, any letter case\n"
    "  -o, --output FILE  where to write the PNG; - or no option: standard output\n"
    "      --no-caption   the screen after the smoothing pass, before the caption\n"
    "      --scale N      draw each pixel N x N (1..8, default 1)\n"
    "  -v, --verbose      tell on standard error how many rows loaded and why loading ended\n"
    "      --help         show this text\n"
    "      --version      show the version\n";

struct Options {
  LandscapeLocation input;
  std::string output = "-";
  bool caption = true;
  int scale = 1;
  bool verbose = false;
};

// Never returns, so the switch in parse_options needs no break after calling it.
[[noreturn]] void usage_error(const char* problem) {
  std::fprintf(stderr, "%s: %s\n%s", program, problem, usage_text);
  std::exit(exit_usage);
}

Options parse_options(int argc, char** argv) {
  // Long-only options get values from 256 up, beyond any character code, so they cannot collide
  // with 'o', 'v' or ':' in the switch.
  enum { no_caption = 256, scale, help, version };
  static const option long_options[] = {
      {"output", required_argument, nullptr, 'o'}, {"no-caption", no_argument, nullptr, no_caption},
      {"scale", required_argument, nullptr, scale}, {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, help},         {"version", no_argument, nullptr, version},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  // Silences getopt's own messages, since usage_error reports the problem.
  opterr = 0;
  int choice;
  // The leading colon makes getopt_long return ':' for a missing argument; an unknown option comes
  // back as '?' and lands in the default case.
  while ((choice = getopt_long(argc, argv, ":o:v", long_options, nullptr)) != -1) {
    switch (choice) {
      case 'o':
        options.output = optarg;
        break;
      case no_caption:
        options.caption = false;
        break;
      case scale: {
        char* rest = nullptr;
        long value = std::strtol(optarg, &rest, 10);
        // strtol stops at the first character it cannot use: "3x" leaves rest at the x and is
        // refused. An empty argument leaves rest on the terminator, so it needs its own test. A
        // number too big for long is clamped to the limits of long and fails the range test.
        if (*optarg == '\0' || *rest != '\0' || value < 1 || value > 8) usage_error("--scale takes a whole number from 1 to 8");
        options.scale = static_cast<int>(value);
        break;
      }
      case 'v':
        options.verbose = true;
        break;
      // Acts as soon as it is met: --help --scale 9 prints the help and exits with 0, the bad
      // scale never looked at.
      case help:
        std::fputs(usage_text, stdout);
        std::fputs(help_text, stdout);
        std::exit(EXIT_SUCCESS);
      case version:
        std::printf("%s %s\n", program, KELDORAN_VERSION);
        std::exit(EXIT_SUCCESS);
      case ':':
        usage_error("an option is missing its argument");
      default:
        usage_error("unknown option");
    }
  }
  if (argc - optind > 1) usage_error("at most one INPUT");
  if (optind < argc) {
    std::string input = argv[optind];
    // Only a bare - means standard input; a file of that name can be given as ./-.
    if (input == "-") {
      options.input.kind = LandscapeLocation::Kind::standard_input;
    } else {
      options.input.kind = LandscapeLocation::Kind::path;
      options.input.path = input;
    }
  }
  return options;
}

std::string input_name(const LandscapeLocation& input) {
  switch (input.kind) {
    case LandscapeLocation::Kind::standard_input:
      return "standard input";
    case LandscapeLocation::Kind::path:
      return input.path;
    case LandscapeLocation::Kind::default_name:
      break;
  }
  return std::string{landscape_file_name};
}

void tell_outcome(const HeadlessRun& run) {
  if (run.outcome.stopped_at_row_limit()) {
    std::fprintf(stderr, "%s: %d rows; loading stopped at the row limit\n", program, run.row_count);
  } else {
    std::uint8_t number = run.outcome.first_trapped_error;
    std::string text{error_text(number)};
    std::fprintf(stderr, "%s: %d rows; loading ended by error %d \"%s\"\n", program, run.row_count, number,
                 text.c_str());
  }
}

int write_output(const Options& options, const Frame& frame) {
  bool to_stdout = options.output == "-";
  std::FILE* file = to_stdout ? stdout : std::fopen(options.output.c_str(), "wb");
  const char* name = to_stdout ? "standard output" : options.output.c_str();
  if (file == nullptr) {
    std::fprintf(stderr, "%s: %s: %s\n", program, name, std::strerror(errno));
    return exit_failure;
  }
  std::string problem;
  bool written = write_indexed_png(file, frame, options.scale, problem);
  // Closing can still report a write error, which then counts as a failure. fclose stands before
  // the test of written so that the file is closed after a failed write too, and the first problem
  // is the one kept. Standard output stays open.
  if (!to_stdout && std::fclose(file) != 0 && written) {
    problem = std::strerror(errno);
    written = false;
  }
  if (!written) {
    std::fprintf(stderr, "%s: %s: %s\n", program, name, problem.c_str());
    return exit_failure;
  }
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything is opened: the system gives a new file the lowest free descriptor, so
  // one that was closed at the start could otherwise go to the landscape or the PNG.
  ClosedAtStart closed = keep_standard_descriptors_open();
  Options options = parse_options(argc, argv);
  // Tested after parsing, since a run with -o FILE does not need standard output for its PNG.
  if (options.output == "-" && closed.output) {
    std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(EBADF));
    return exit_failure;
  }
  if (options.output == "-" && isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: will not write a PNG to a terminal; use -o FILE or a redirection\n", program);
    return exit_usage;
  }

  HeadlessRun run;
  try {
    // The phase only chooses which screen is copied; the run does not stop there.
    run = run_headless(options.input, options.caption ? Phase::caption : Phase::smoothing);
  } catch (const RunTimeError& error) {
    // This error carries only a number, so its text is looked up and the input is named beside it;
    // a StartupError brings its own text and names no input.
    std::string text{error_text(error.number)};
    std::fprintf(stderr, "%s: %s: %s\n", program, input_name(options.input).c_str(), text.c_str());
    return exit_failure;
  } catch (const StartupError& error) {
    std::string text{error.text};
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
    return exit_failure;
  }
  // Told before the PNG is written, so the report appears even if the writing then fails.
  if (options.verbose) tell_outcome(run);
  return write_output(options, Frame{run.pixels, run.palette});
}
