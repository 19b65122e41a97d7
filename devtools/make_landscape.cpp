// make-landscape: writes a landscape file of our own making, a fractal
// height field in the mid-grey band with a few bright and dark specks.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/tool_main.hpp"

namespace {

// A small fixed generator, so the same seed gives the same file everywhere.
class Random {
 public:
  // A state of 0 would stay 0 through every shift and exclusive or in next(). The added 1 keeps
  // seed 0 away from it: that seed starts at state 1.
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
  // The four corners have no neighbours to average yet, so they are drawn directly, each within 0
  // to 1.
  for (int y : {0, size - 1}) {
    for (int x : {0, size - 1}) at(y, x) = 0.5 + random.signed_unit() / 2;
  }
  double roughness = 1.0;
  // The step must halve evenly down to 2, hence the grid size of a power of two plus one: 129
  // gives steps of 128, 64 and so on. The random offset shrinks with it, from at most 0.5 either
  // way in the first round to 0.275 in the second.
  for (int step = size - 1; step > 1; step /= 2, roughness *= 0.55) {
    int half = step / 2;
    // The centre of each square gets the mean of its four corners plus an offset. The loop after
    // this one reads these centres, so it has to come second.
    for (int y = half; y < size; y += step) {
      for (int x = half; x < size; x += step) {
        double mean = (at(y - half, x - half) + at(y - half, x + half) + at(y + half, x - half) + at(y + half, x + half)) / 4;
        at(y, x) = mean + roughness * random.signed_unit() / 2;
      }
    }
    for (int y = 0; y < size; y += half) {
      // Picks the midpoints of the squares' sides, skipping points already set. With size 129 and
      // half 64, row 0 sets column 64, row 64 sets columns 0 and 128, and row 128 sets column 64.
      for (int x = (y / half) % 2 == 0 ? half : 0; x < size; x += step) {
        double sum = 0;
        int count = 0;
        for (auto [dy, dx] : {std::pair{-half, 0}, std::pair{half, 0}, std::pair{0, -half}, std::pair{0, half}}) {
          // A point on the border has one neighbour outside the grid and takes the mean of the
          // other three.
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

[[noreturn]] void usage() {
  throw keldoran::UsageError("usage: make-landscape [--rows N] [--seed N] [--specks N] > keldoran.dat", false);
}

int make_landscape(int argc, char** argv) {
  int rows = 200;
  long seed = 1;
  int specks = 60;
  // Options come as pairs of name and value; a name without a value, an unknown name or a value
  // out of range ends in usage().
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) usage();
    long value = std::strtol(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--rows") == 0 && value >= 1 && value <= 32766) {
      rows = static_cast<int>(value);
    } else if (std::strcmp(argv[i], "--seed") == 0) {
      seed = value;
    } else if (std::strcmp(argv[i], "--specks") == 0 && value >= 0) {
      specks = static_cast<int>(value);
    } else {
      usage();
    }
  }

  Random random(static_cast<std::uint32_t>(seed));
  // Doubling less one keeps the size a power of two plus one: 129, 257, 513. The default 200 rows
  // take 257.
  int size = 129;
  while (size < rows || size < 100) size = 2 * size - 1;
  auto heights = height_field(size, random);

  // Stretched so the lowest point is 0 and the highest 1.
  double low = heights[0][0], high = low;
  // Only the part of the grid that is written out counts for the stretch.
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
      // The tiny addend avoids dividing by zero on a flat field and keeps h below 1, so the
      // samples run from 54 to 109.
      double h = (heights[static_cast<std::size_t>(y)][static_cast<std::size_t>(k)] - low) / (high - low + 1e-9);
      // The despeckle pass keeps 52..112; the landscape stays inside it.
      samples[static_cast<std::size_t>(y)][static_cast<std::size_t>(k)] = 54 + static_cast<int>(h * 56);
    }
  }
  // Specks are 0 or 200 to 255, outside the band. Two may fall on the same sample, and the later
  // one then replaces the earlier.
  for (int s = 0; s < specks; ++s) {
    auto y = static_cast<std::size_t>(random.next() % static_cast<std::uint32_t>(rows));
    auto k = static_cast<std::size_t>(random.next() % 100);
    samples[y][k] = random.next() % 2 == 0 ? 0 : 200 + static_cast<int>(random.next() % 56);
  }

  for (const auto& row : samples) {
    std::string line;
    for (int k = 0; k < 100; ++k) {
      if (k > 0 && k % 25 == 0) line += ',';
      // Samples never exceed 255, so two hex digits and the final null fit.
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", row[static_cast<std::size_t>(k)]);
      line += digits;
    }
    line += "\r\n";
    std::fputs(line.c_str(), stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) keldoran::fail(std::string{"standard output: "} + std::strerror(errno));
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  return keldoran::run_tool("make-landscape", [&] { return make_landscape(argc, argv); });
}
