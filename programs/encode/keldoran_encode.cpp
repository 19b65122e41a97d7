// keldoran-encode: makes a landscape file from a picture, every sample the
// level of its pixel or pixel pair, so the viewer shows the picture exactly.

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/tool_main.hpp"
#include "programs/encode/picture_reader.hpp"
#include "programs/encode/record_writer.hpp"
#include "programs/encode/sample_mapping.hpp"
#include "cli/command_line.hpp"
#include "cli/output_file.hpp"
#include "viewer/image_layout.hpp"

namespace {

using namespace keldoran;

constexpr const char* program = "keldoran-encode";

constexpr const char* usage_text = "usage: keldoran-encode [OPTIONS] PICTURE [-o FILE]\n";

constexpr const char* help_text =
    "Makes a KELDORAN landscape from a PNG picture 100 pixels wide (a sample a\n"
    "column) or 200 wide (a pixel pair a sample), 1 to 32767 rows high, or from a\n"
    "whole 320x200 screen (the landscape in columns 100..299). Each sample is the\n"
    "pixel's grey level; colour counts as its luma (299 R + 587 G + 114 B) / 1000,\n"
    "16-bit levels are scaled to 0..255, and alpha is ignored.\n"
    "\n"
    "  -o, --output FILE   where to write the landscape (default keldoran.dat)\n"
    "      --pairs RULE    how two unequal pixels of a pair make one sample:\n"
    "                      mean (halves rounded up) or left; without it they must be equal\n"
    "      --range LO:HI   map black onto sample LO and white onto HI (0..255, LO <= HI),\n"
    "                      linearly, halves rounded up; 32:159 is the grey ramp\n"
    "      --index         take a palette picture's indexes (or grey levels) as stored\n"
    "      --layout LAYOUT records (default: a record a line), commas (no line ends),\n"
    "                      lines (a field a line) or quoted (fields in double quotes)\n"
    "  -v, --verbose       tell on standard error how many records were written\n"
    "  -h, --help          show this text\n"
    "      --version       show the version\n";

struct Options {
  std::string picture;
  std::string output = "keldoran.dat";
  PairRule pairs = PairRule::equal;
  Band band;
  bool band_given = false;
  LevelSource source = LevelSource::grey;
  Layout layout = Layout::records;
  bool verbose = false;
};

std::string bad_argument(const char* option, const char* argument, const char* valid) {
  return "invalid argument " + quoted_argument(argument) + " for '" + option + "'; " + valid;
}

bool parse_level(std::string_view text, int& level) {
  if (text.empty() || text.size() > 3) return false;
  level = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9') return false;
    level = level * 10 + (digit - '0');
  }
  return level <= 255;
}

Band parse_band(const char* argument) {
  std::string_view text = argument;
  std::size_t colon = text.find(':');
  Band band;
  if (colon == std::string_view::npos || !parse_level(text.substr(0, colon), band.low) ||
      !parse_level(text.substr(colon + 1), band.high) || band.low > band.high) {
    usage_error(bad_argument("--range", argument, "it takes LO:HI, whole numbers with 0 <= LO <= HI <= 255"));
  }
  return band;
}

Options parse_options(int argc, char** argv) {
  enum { pairs = 256, range, index, layout, version };
  static const option long_options[] = {
      {"output", required_argument, nullptr, 'o'}, {"pairs", required_argument, nullptr, pairs},
      {"range", required_argument, nullptr, range}, {"index", no_argument, nullptr, index},
      {"layout", required_argument, nullptr, layout}, {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, 'h'},           {"version", no_argument, nullptr, version},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  // getopt_long names the program by argv[0] in its own messages.
  argv[0] = const_cast<char*>(program);
  int choice;
  while ((choice = getopt_long(argc, argv, "o:vh", long_options, nullptr)) != -1) {
    switch (choice) {
      case 'o':
        options.output = optarg;
        break;
      case pairs:
        if (std::strcmp(optarg, "mean") == 0) {
          options.pairs = PairRule::mean;
        } else if (std::strcmp(optarg, "left") == 0) {
          options.pairs = PairRule::left;
        } else {
          usage_error(bad_argument("--pairs", optarg, "it takes mean or left"));
        }
        break;
      case range:
        options.band = parse_band(optarg);
        options.band_given = true;
        break;
      case index:
        options.source = LevelSource::index;
        break;
      case layout: {
        static const std::pair<const char*, Layout> layouts[] = {
            {"records", Layout::records}, {"commas", Layout::commas}, {"lines", Layout::lines}, {"quoted", Layout::quoted}};
        bool known = false;
        for (const auto& [name, value] : layouts) {
          if (std::strcmp(optarg, name) == 0) {
            options.layout = value;
            known = true;
          }
        }
        if (!known) usage_error(bad_argument("--layout", optarg, "it takes records, commas, lines or quoted"));
        break;
      }
      case 'v':
        options.verbose = true;
        break;
      case 'h':
        show_help(usage_text, help_text);
      case version:
        show_version(program, KELDORAN_VERSION);
      default:
        // getopt_long has said what was wrong.
        usage_error("");
    }
  }
  if (options.source == LevelSource::index && options.band_given) {
    usage_error("--index takes the indexes as they are; it cannot be combined with --range");
  }
  if (optind == argc) usage_error("missing PICTURE");
  if (argc - optind > 1) usage_error("extra operand " + quoted_argument(argv[optind + 1]));
  options.picture = argv[optind];
  return options;
}

void encode(const Options& options) {
  Picture picture = read_picture(options.picture, options.source);
  std::vector<std::uint8_t> samples =
      landscape_samples(picture, options.pairs, options.band, quoted_name(options.picture));
  const std::size_t records = samples.size() / samples_per_row;
  picture = Picture{};

  if (same_file(options.picture, options.output)) {
    fail(quoted_name(options.output) + " is the picture itself; name another output with -o");
  }
  OutputFile output(options.output);
  std::FILE* stream = output.stream();
  if (stream == nullptr) fail(quoted_name(options.output) + ": " + output.problem());
  write_records(stream, samples, options.layout);
  if (!output.commit()) fail(quoted_name(options.output) + ": " + output.problem());
  if (options.verbose) {
    std::fprintf(stderr, "%s: %s: %zu records from %s\n", program, quoted_name(options.output).c_str(), records,
                 quoted_name(options.picture).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  return keldoran::run_tool(program, [&] {
    encode(parse_options(argc, argv));
    return EXIT_SUCCESS;
  });
}
