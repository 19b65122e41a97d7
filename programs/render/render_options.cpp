/*
 * Turns the command line into a RenderOptions value, or leaves by an exception when it is wrong or
 * asks for help or the version. Defaults worked out at run time go in first, then getopt_long
 * applies the options from left to right, so a later one overrides an earlier one that sets the
 * same field. Operands are gathered next. Rules that span several options come last, when
 * everything is known, so the order on the command line does not affect them.
 */
#include "programs/render/render_options.hpp"

#include <getopt.h>

#include <string_view>

#include "picture/png_image.hpp"
#include "cli/command_line.hpp"
#include "runtime/platform/processors.hpp"

namespace keldoran {

namespace {

// help_text spells out this limit as 1..16, so the two change together.
constexpr int largest_scale = 16;
// Bounds both an explicit --jobs and the default taken from the processor count.
constexpr int most_jobs = 1024;

constexpr const char* usage_text =
    "usage: keldoran-render [OPTIONS] [INPUT]\n"
    "       keldoran-render [OPTIONS] -d DIR INPUT...\n";

constexpr const char* help_text =
    "Runs the KELDORAN viewer on landscapes without a display and writes each\n"
    "screen as an indexed PNG, every pixel the palette index the viewer shows.\n"
    "\n"
    "  INPUT                the landscape file; - reads standard input; by default\n"
    "                       keldoran.dat in the current directory, any letter case\n"
    "  -o, --output FILE    where to write the PNG of a single INPUT; - or no option:\n"
    "                       standard output\n"
    "  -d, --output-dir DIR write each NAME.dat as DIR/NAME.png; needed for more\n"
    "                       than one INPUT\n"
    "  -j, --jobs N         render N inputs at once (default: the CPUs this process\n"
    "                       may run on)\n"
    "      --stage PHASE    the screen after PHASE: graphics, palette, landscape,\n"
    "                       despeckle, smoothing or caption (default)\n"
    "      --no-caption     the same as --stage smoothing\n"
    "      --aspect RATIO   1:1 (default) keeps the screen's pixels square, 320x200;\n"
    "                       4:3 shows them as the monitor does, 320x240\n"
    "      --scale N        draw each pixel N times as wide and tall (1..16, default 1)\n"
    "      --compression N  zlib level from 0 (stored) to 9 (smallest), default 1\n"
    "  -v, --verbose        tell on standard error how many rows loaded and how\n"
    "                       loading ended: the whole file, the row limit or an error\n"
    "      --strict         fail an input that is not a complete landscape: fewer\n"
    "                       than 200 rows, or loading stopped by an error before\n"
    "                       the end of the data; no PNG is written for it\n"
    "  -h, --help           show this text\n"
    "      --version        show the version\n"
    "\n"
    "A file written is complete or not there at all; an existing one is replaced\n"
    "only by a whole new picture. Exit status: 0 when every input was written,\n"
    "1 when any failed, 2 for a wrong command line.\n";

struct StageName {
  std::string_view name;
  Phase phase;
};
// The names --stage accepts. help_text and the message in stage_named list them again, so a new
// stage has to be added in all three places.
constexpr StageName stage_names[] = {
    {"graphics", Phase::graphics_mode}, {"palette", Phase::palette_bands}, {"landscape", Phase::landscape},
    {"despeckle", Phase::despeckle},    {"smoothing", Phase::smoothing},   {"caption", Phase::caption},
};

// The match is exact and case-sensitive: "palette" is found, "Palette" or "pal" runs off the loop
// into usage_error, which throws, so no return is needed after it.
Phase stage_named(const char* text) {
  for (const StageName& stage : stage_names) {
    if (stage.name == text) return stage.phase;
  }
  usage_error(invalid_argument("--stage", text) + ": graphics, palette, landscape, despeckle, smoothing or caption");
}

Aspect aspect_named(const char* text) {
  // The string_view makes this compare characters; == on two char pointers would compare
  // addresses.
  if (std::string_view{text} == "1:1") return Aspect::square;
  if (std::string_view{text} == "4:3") return Aspect::monitor;
  usage_error(invalid_argument("--aspect", text) + ": 1:1 or 4:3");
}

int default_jobs() {
  long count = usable_processors();
  // The cap is applied while the count is still a long, so the cast to int cannot cut off a huge
  // value: 2000 processors give 1024 jobs.
  return static_cast<int>(count > most_jobs ? most_jobs : count);
}

}  // namespace

RenderOptions parse_render_options(int argc, char** argv) {
  // Options without a short letter are numbered from 256, above every character code, so none can
  // collide with 'o' or 'v' in the switch below.
  enum { no_caption = 256, stage, aspect, scale, compression, strict, version };
  // With a null third field, getopt_long returns the fourth, which the switch tests; the row of
  // nulls ends the table. Unambiguous abbreviations work too: --comp means --compression, but --st
  // fits both --stage and --strict and is an error, so a new name can break an abbreviation in
  // use.
  static const option long_options[] = {
      {"output", required_argument, nullptr, 'o'},
      {"output-dir", required_argument, nullptr, 'd'},
      {"jobs", required_argument, nullptr, 'j'},
      {"stage", required_argument, nullptr, stage},
      {"no-caption", no_argument, nullptr, no_caption},
      {"aspect", required_argument, nullptr, aspect},
      {"scale", required_argument, nullptr, scale},
      {"compression", required_argument, nullptr, compression},
      {"verbose", no_argument, nullptr, 'v'},
      {"strict", no_argument, nullptr, strict},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, version},
      {nullptr, 0, nullptr, 0},
  };
  RenderOptions options;
  // RenderOptions itself starts with compression 0 and one job, so both defaults must be set
  // before the loop, where an option may replace them.
  options.compression = default_compression;
  options.jobs = default_jobs();
  // getopt names the offending option itself, after argv[0].
  argv[0] = const_cast<char*>(program_name);
  int choice;
  // A colon marks a letter that takes an argument. getopt keeps its position in the global optind,
  // so this parse is meant to run once per process.
  while ((choice = getopt_long(argc, argv, "o:d:j:vh", long_options, nullptr)) != -1) {
    switch (choice) {
      case 'o':
        options.output = optarg;
        // Tells an explicit "-o -" from the default "-", so that "-o - -d DIR" is refused like any
        // other pair of -o and -d.
        options.output_given = true;
        break;
      case 'd':
        options.output_dir = optarg;
        // Later checks read an empty output_dir as "no -d given", so an empty name has to stop
        // here.
        if (options.output_dir.empty()) usage_error("the output folder's name is empty");
        break;
      case 'j':
        options.jobs = static_cast<int>(whole_number("--jobs", optarg, 1, most_jobs));
        break;
      case stage:
        options.stage = stage_named(optarg);
        break;
      case no_caption:
        // Writes the same field as --stage, so the last one wins: "--no-caption --stage palette"
        // stops after palette.
        options.stage = Phase::smoothing;
        break;
      case aspect:
        options.shape.aspect = aspect_named(optarg);
        break;
      case scale:
        options.shape.scale = static_cast<int>(whole_number("--scale", optarg, 1, largest_scale));
        break;
      case compression:
        options.compression = static_cast<int>(whole_number("--compression", optarg, fastest_compression, best_compression));
        break;
      case 'v':
        options.verbose = true;
        break;
      case strict:
        options.strict = true;
        break;
      case 'h':
        // Throws CommandAnswered once the text is written, so control does not fall into the next
        // case.
        show_help(usage_text, help_text);
      case version:
        show_version(program_name, KELDORAN_VERSION);
      default:
        // getopt has said what is wrong.
        usage_error("");
    }
  }
  // GNU getopt has moved the operands behind the options, so they run from optind to the end; a
  // lone "-" counts as an operand.
  for (int i = optind; i < argc; ++i) options.inputs.push_back(landscape_operand(argv[i]));
  // An empty location has the kind default_name, which keeps the promise of at least one input.
  if (options.inputs.empty()) options.inputs.push_back({});
  if (options.output_given && !options.output_dir.empty()) usage_error("-o and -d cannot be given together");
  if (options.inputs.size() > 1 && options.output_dir.empty()) {
    usage_error("more than one INPUT needs -d DIR, the folder for their PNGs");
  }
  if (!options.output_dir.empty()) {
    for (const LandscapeLocation& input : options.inputs) {
      // The PNG takes its name from the input's. The default input passes, as it has a fixed name
      // and becomes DIR/keldoran.png.
      if (input.kind == LandscapeLocation::Kind::standard_input) usage_error("standard input has no name for -d");
    }
  }
  return options;
}

}  // namespace keldoran
