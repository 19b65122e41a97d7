/*
 * Turns the command line into one EncodeOptions. The getopt_long loop only records choices and
 * parses arguments, with small helpers that judge the text of a number or a band. Rules between
 * options are checked after the loop, when all of them are known, so the order in which they were
 * typed does not matter to those checks. A default that depends on other options and the single
 * picture operand are settled last.
 */
#include "programs/encode/encode_options.hpp"

#include <getopt.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cli/command_line.hpp"

namespace keldoran {

namespace {

constexpr const char* usage_text = "usage: keldoran-encode [OPTIONS] PICTURE [-o FILE]\n";

constexpr const char* help_text =
    "Makes a KELDORAN landscape from a picture: PNG (1 to 16 bits), TIFF (8 or\n"
    "16-bit, or floating-point elevations as in GeoTIFF), PGM or PPM, or an SRTM\n"
    ".hgt height file; - reads standard input. The picture is 100 pixels wide (a\n"
    "sample a column), 200 (a pixel pair a sample) or 320 (a screen, whose columns\n"
    "100..299 are taken), 1 to 32767 rows high; --fit takes any size. A pixel's\n"
    "level is its grey, colour its luma (299 R + 587 G + 114 B) / 1000; alpha is\n"
    "ignored. Elevations span their own lowest..highest, no-data lowest.\n"
    "\n"
    "  -o, --output FILE   where to write the landscape (default keldoran.dat;\n"
    "                      - for standard output)\n"
    "      --range LO:HI   map black onto sample LO and white onto HI (0..255,\n"
    "                      LO <= HI), linearly, halves rounded up; the default\n"
    "                      52:112 is the band the viewer's filters keep as it is,\n"
    "                      0:255 takes levels as samples\n"
    "      --auto-range[=P]  map the picture's own darkest..brightest onto the\n"
    "                      band instead, leaving out P percent at each end\n"
    "      --fit           resample to 200 columns (pairs made by their mean) and\n"
    "                      the rows that keep the picture's shape on a 4:3 screen\n"
    "      --samples       with --fit: 100 columns, a sample each\n"
    "      --pairs RULE    how two unequal pixels of a pair make one sample:\n"
    "                      mean (halves rounded up) or left; without it they must be equal\n"
    "      --index         take a palette picture's indexes (or 8-bit greys) as stored\n"
    "      --layout LAYOUT records (default: a record a line), commas (no line ends),\n"
    "                      lines (a field a line) or quoted (fields in double quotes)\n"
    "  -v, --verbose       tell on standard error how many records were written\n"
    "  -h, --help          show this text\n"
    "      --version       show the version\n";

// Joins the shared wording for a bad argument with what the option takes, ready for usage_error.
std::string bad_argument(const char* option, const char* argument, const char* valid) {
  return invalid_argument(option, argument) + "; " + valid;
}

// Reads a whole number from 0 to 255, digits only, so a sign, a space or an empty text is refused.
// The limit of three digits comes before the sum and keeps it at 999 or less, so it cannot
// overflow; 007 still reads as 7.
bool parse_level(std::string_view text, int& level) {
  if (text.empty() || text.size() > 3) return false;
  level = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9') return false;
    // 112 builds up as 1, 11, 112; 256 gets this far as well, and only the last test refuses it.
    level = level * 10 + (digit - '0');
  }
  return level <= 255;
}

// Splits at the first colon: 52:112 gives low 52 and high 112. In 1:2:3 the second part is 2:3,
// whose colon is no digit, so parse_level refuses it.
Band parse_band(const char* argument) {
  std::string_view text = argument;
  std::size_t colon = text.find(':');
  Band band;
  // The tests run left to right: without a colon there is nothing to split, and the ends can be
  // compared only once both are parsed. LO equal to HI passes.
  if (colon == std::string_view::npos || !parse_level(text.substr(0, colon), band.low) ||
      !parse_level(text.substr(colon + 1), band.high) || band.low > band.high) {
    usage_error(bad_argument("--range", argument, "it takes LO:HI, whole numbers with 0 <= LO <= HI <= 255"));
  }
  return band;
}

// A percentage below 50, digits with at most one point.
bool parse_percent(const char* text, double& percent) {
  // strtod alone would also take signs, exponents, hexadecimal, inf and nan; allowing only digits
  // and points keeps those out.
  if (*text == '\0' || std::strspn(text, "0123456789.") != std::strlen(text)) return false;
  char* end = nullptr;
  percent = std::strtod(text, &end);
  // strtod stops at a second point, as in 1.2.3, and converts nothing of a lone point, so both
  // leave text behind and are refused.
  return *end == '\0' && percent < 50;
}

}  // namespace

// Works through getopt_long's global optind and optarg, so a second call in the same process would
// start where the first one stopped.
EncodeOptions parse_encode_options(int argc, char** argv) {
  // Long options without a short letter get values from 256 up, clear of the character codes that
  // stand for the short ones.
  enum { pairs = 256, range, index, layout, version, auto_range, fit, samples };
  static const option long_options[] = {
      {"output", required_argument, nullptr, 'o'},    {"pairs", required_argument, nullptr, pairs},
      {"range", required_argument, nullptr, range},   {"index", no_argument, nullptr, index},
      {"auto-range", optional_argument, nullptr, auto_range},
      {"fit", no_argument, nullptr, fit},             {"samples", no_argument, nullptr, samples},
      {"layout", required_argument, nullptr, layout}, {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, 'h'},            {"version", no_argument, nullptr, version},
      {nullptr, 0, nullptr, 0},
  };
  EncodeOptions options;
  // Kept apart from the band itself, since a --range that repeats the default could not be told
  // from none.
  bool band_given = false;
  // getopt_long names the program by argv[0] in its own messages.
  argv[0] = const_cast<char*>(encode_program);
  int choice;
  while ((choice = getopt_long(argc, argv, "o:vh", long_options, nullptr)) != -1) {
    switch (choice) {
      case 'o':
        options.output = optarg;
        break;
      case pairs:
        if (std::strcmp(optarg, "mean") == 0) {
          options.rules.pairs = PairRule::mean;
        } else if (std::strcmp(optarg, "left") == 0) {
          options.rules.pairs = PairRule::left;
        } else {
          usage_error(bad_argument("--pairs", optarg, "it takes mean or left"));
        }
        // Recorded because --fit may set mean by itself further down, while --samples must refuse
        // only a rule that the user gave.
        options.rules.pairs_given = true;
        break;
      case range:
        // With --auto-range this band still counts, as the one onto which the picture's own levels
        // are mapped.
        options.rules.map.band = parse_band(optarg);
        band_given = true;
        break;
      case index:
        options.source = LevelSource::index;
        break;
      case auto_range: {
        options.auto_range = true;
        // "--auto-range 1" as well as "--auto-range=1": a lone number after
        // it is its percentage, not a picture (name such a picture ./1).
        const char* percent = optarg;
        if (percent == nullptr && optind < argc && parse_percent(argv[optind], options.clip_percent)) {
          percent = argv[optind++];
        }
        if (percent != nullptr && !parse_percent(percent, options.clip_percent)) {
          usage_error(bad_argument("--auto-range", percent, "it takes a percentage from 0 to below 50"));
        }
        break;
      }
      case fit:
        options.fit = true;
        break;
      case samples:
        options.samples = true;
        break;
      case layout: {
        // These names are repeated in the error message below and in the help text, so a new
        // layout has to be added in all three places.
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
        show_version(encode_program, KELDORAN_VERSION);
      default:
        // getopt_long has said what was wrong.
        usage_error("");
    }
  }
  // Indexes are kept as stored, so the options that would remap or blend them are refused. --pairs
  // is not among them.
  if (options.source == LevelSource::index) {
    if (band_given) usage_error("--index takes the indexes as they are; it cannot be combined with --range");
    if (options.auto_range) usage_error("--index takes the indexes as they are; it cannot be combined with --auto-range");
    if (options.fit) usage_error("--index takes the indexes as they are; it cannot be combined with --fit");
    options.rules.map.as_stored = true;
  }
  if (options.samples && !options.fit) usage_error("--samples says how --fit resamples; it needs --fit");
  if (options.samples && options.rules.pairs_given) {
    usage_error("--fit --samples makes a sample a column, with no pairs; --pairs means nothing with it");
  }
  // Neighbouring pixels of a resampled picture are seldom equal, and without a rule unequal pairs
  // are refused, so --fit falls back to the mean.
  if (options.fit && !options.rules.pairs_given) options.rules.pairs = PairRule::mean;
  // Past the loop optind is the index of the first operand, so one equal to argc means that none
  // was given.
  if (optind == argc) usage_error("missing PICTURE");
  if (argc - optind > 1) usage_error("extra operand " + quoted_argument(argv[optind + 1]));
  options.picture = argv[optind];
  return options;
}

}  // namespace keldoran
