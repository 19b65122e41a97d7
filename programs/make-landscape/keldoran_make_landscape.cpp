// keldoran-make-landscape: writes a landscape file of our own making, a
// fractal height field in the mid-grey band with a few bright and dark
// specks, to standard output.

#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/tool_main.hpp"

namespace {

// Builds a fractal height field from a seed, stretches the part it needs into grey samples,
// scatters specks over them and prints the rows as hexadecimal text. make_landscape reads the
// options and drives these steps. The field and the specks draw from one Random in turn, so an
// added, dropped or moved draw changes the file a given seed yields.
constexpr const char* program_name = "keldoran-make-landscape";

constexpr const char* usage_text = "usage: keldoran-make-landscape [--rows N] [--seed N] [--specks N] > FILE\n";

// The ranges and defaults told here repeat those in make_landscape; the two change together.
constexpr const char* help_text =
    "Writes a landscape of our own making to standard output: a fractal height\n"
    "field in the grey band the despeckle pass keeps, with a few bright and dark\n"
    "specks for it to remove. The same options give the same file everywhere.\n"
    "\n"
    "      --rows N     how many records (1..32766, default 200)\n"
    "      --seed N     which landscape (a whole number, default 1)\n"
    "      --specks N   how many specks (0..100000, default 60)\n"
    "  -h, --help       show this text\n"
    "      --version    show the version\n";

// A small fixed generator, so the same seed gives the same file everywhere.
class Random {
 public:
  // Without the + 1, seed 0 would start at state 0, from which the shifts and xors yield only
  // zeros.
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in -1..1.
  double signed_unit() { return static_cast<double>(next() % 20001) / 10000.0 - 1.0; }

 private:
  std::uint32_t state_;
};

// Diamond-square on a (2^k + 1)-square grid, heights in 0..1.
std::vector<std::vector<double>> height_field(int size, Random& random) {
  std::vector<std::vector<double>> h(static_cast<std::size_t>(size), std::vector<double>(static_cast<std::size_t>(size), 0.5));
  auto at = [&](int y, int x) -> double& { return h[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]; };
  for (int y : {0, size - 1}) {
    for (int x : {0, size - 1}) at(y, x) = 0.5 + random.signed_unit() / 2;
  }
  double roughness = 1.0;
  // For size 129 the steps are 128, 64 and so on down to 2, with roughness 1, 0.55, 0.3025 and so
  // on. size - 1 must be a power of two, or the halves miss grid points.
  for (int step = size - 1; step > 1; step /= 2, roughness *= 0.55) {
    int half = step / 2;
    for (int y = half; y < size; y += step) {
      for (int x = half; x < size; x += step) {
        double mean = (at(y - half, x - half) + at(y - half, x + half) + at(y + half, x - half) + at(y + half, x + half)) / 4;
        // The offset can carry a height past 0..1, such as a mean of 0.9 plus 0.5 in the first
        // pass; make_landscape stretches the result afterwards.
        at(y, x) = mean + roughness * random.signed_unit() / 2;
      }
    }
    // The midpoints of the squares' sides, which need the centres set just above. With size 129
    // and half 64, row 0 starts at x 64, row 64 at x 0 and row 128 at x 64 again.
    for (int y = 0; y < size; y += half) {
      for (int x = (y / half) % 2 == 0 ? half : 0; x < size; x += step) {
        double sum = 0;
        int count = 0;
        // A point on the border has only three neighbours inside the grid, so the mean is taken
        // over those counted.
        for (auto [dy, dx] : {std::pair{-half, 0}, std::pair{half, 0}, std::pair{0, -half}, std::pair{0, half}}) {
          if (y + dy >= 0 && y + dy < size && x + dx >= 0 && x + dx < size) {
            sum += at(y + dy, x + dx);
            ++count;
          }
        }
        at(y, x) = sum / count + roughness * random.signed_unit() / 2;
      }
    }
  }
  return h;
}

int make_landscape(int argc, char** argv) {
  int rows = 200;
  long seed = 1;
  int specks = 60;
  enum { rows_option = 256, seed_option, specks_option, version_option };
  static const option long_options[] = {
      {"rows", required_argument, nullptr, rows_option},
      {"seed", required_argument, nullptr, seed_option},
      {"specks", required_argument, nullptr, specks_option},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, version_option},
      {nullptr, 0, nullptr, 0},
  };
  argv[0] = const_cast<char*>(program_name);
  int choice;
  while ((choice = getopt_long(argc, argv, "h", long_options, nullptr)) != -1) {
    switch (choice) {
      case rows_option:
        rows = static_cast<int>(keldoran::whole_number("--rows", optarg, 1, 32766));
        break;
      case seed_option:
        seed = keldoran::whole_number("--seed", optarg, -2147483648L, 4294967295L);
        break;
      case specks_option:
        specks = static_cast<int>(keldoran::whole_number("--specks", optarg, 0, 100000));
        break;
      case 'h':
        keldoran::show_help(usage_text, help_text);
      case version_option:
        keldoran::show_version(program_name, KELDORAN_VERSION);
      default:
        keldoran::usage_error("");
    }
  }
  if (optind < argc) keldoran::usage_error("no FILE is read; the landscape goes to standard output");

  // The cast wraps modulo 2^32, so seeds -1 and 4294967295 give the same landscape.
  Random random(static_cast<std::uint32_t>(seed));
  // Sizes keep the form 2^k + 1 that height_field needs: 129, 257, 513; the default 200 rows take
  // 257.
  int size = 129;
  while (size < rows || size < 100) size = 2 * size - 1;
  auto heights = height_field(size, random);

  // Stretched so the lowest point is 0 and the highest 1.
  double low = heights[0][0], high = low;
  for (int y = 0; y < rows; ++y) {
    for (int k = 0; k < 100; ++k) {
      double h = heights[static_cast<std::size_t>(y)][static_cast<std::size_t>(k)];
      low = h < low ? h : low;
      high = h > high ? h : high;
    }
  }
  std::vector<std::vector<int>> samples(static_cast<std::size_t>(rows), std::vector<int>(100));
  for (int y = 0; y < rows; ++y) {
    for (int k = 0; k < 100; ++k) {
      // The 1e-9 avoids a division by zero on a flat field and keeps the highest point just below
      // 1, so the samples run from 54 to at most 109.
      double h = (heights[static_cast<std::size_t>(y)][static_cast<std::size_t>(k)] - low) / (high - low + 1e-9);
      // The despeckle pass keeps 52..112; the landscape stays inside it.
      samples[static_cast<std::size_t>(y)][static_cast<std::size_t>(k)] = 54 + static_cast<int>(h * 56);
    }
  }
  for (int s = 0; s < specks; ++s) {
    auto y = static_cast<std::size_t>(random.next() % static_cast<std::uint32_t>(rows));
    auto k = static_cast<std::size_t>(random.next() % 100);
    // Dark specks are 0, bright ones 200..255. A later speck may replace an earlier one at the
    // same place, so fewer than asked can show.
    samples[y][k] = random.next() % 2 == 0 ? 0 : 200 + static_cast<int>(random.next() % 56);
  }

  for (const auto& row : samples) {
    std::string line;
    for (int k = 0; k < 100; ++k) {
      if (k > 0 && k % 25 == 0) line += ',';
      // Room for two digits and the terminator, enough since samples stay in 0..255.
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", row[static_cast<std::size_t>(k)]);
      line += digits;
    }
    line += "\r\n";
    std::fputs(line.c_str(), stdout);
  }
  keldoran::flush_standard_output();
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  return keldoran::run_tool(program_name, [&] { return make_landscape(argc, argv); });
}
