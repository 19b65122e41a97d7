#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programs/encode/picture_source.hpp"

namespace keldoran {

// How one sample is made of a pixel pair of a 200-column picture.
enum class PairRule {
  equal,  // both pixels must have the same level
  mean,   // the mean of the two levels, halves rounded up
  left,   // the left pixel's level
};

// The palette band that black and white land on. By default the band the
// viewer's despeckle pass leaves alone, so what is encoded is what is seen.
struct Band {
  int low = 52;
  int high = 112;
};

// How levels become samples: `darkest`..`brightest` (by default black and
// white, 0..full_level) linearly onto the band, halves rounded up, levels
// beyond them clipped to its ends; or, as stored, each level the sample.
struct LevelMap {
  Band band;
  bool as_stored = false;
  bool own_range = false;
  std::uint32_t darkest = 0;
  std::uint32_t brightest = 0;
};

// What the landscape is made of: a picture 100 pixels wide (a sample a
// column), 200 (a pixel pair a sample) or 320 (a whole screen, whose
// columns 100..299 are taken), 1 to 32767 rows high.
struct LandscapeRules {
  PairRule pairs = PairRule::equal;
  bool pairs_given = false;
  LevelMap map;
};

inline constexpr int most_landscape_rows = 32767;

// Makes the samples, 100 a row, of the rows handed to it. Refuses, naming
// `picture_name`, a picture of another shape, and the first unequal pair
// under PairRule::equal.
class LandscapeBuilder : public RowSink {
 public:
  LandscapeBuilder(const LandscapeRules& rules, std::string picture_name);
  void begin(const PictureSize& shape) override;
  void row(int y, const std::uint16_t* levels) override;
  std::vector<std::uint8_t> take_samples() { return std::move(samples_); }

 private:
  LandscapeRules rules_;
  std::string name_;
  PictureSize shape_;
  int first_column_ = 0;
  std::vector<std::uint8_t> sample_of_level_;
  std::vector<std::uint8_t> samples_;
};

}  // namespace keldoran
