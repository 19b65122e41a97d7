#pragma once

#include <string>

#include "programs/encode/picture_source.hpp"
#include "programs/encode/record_writer.hpp"
#include "programs/encode/sample_mapping.hpp"

namespace keldoran {

inline constexpr const char* encode_program = "keldoran-encode";

struct EncodeOptions {
  std::string picture;  // "-" for standard input
  std::string output = "keldoran.dat";  // "-" for standard output
  LandscapeRules rules;
  LevelSource source = LevelSource::grey;
  bool auto_range = false;
  double clip_percent = 0;
  bool fit = false;
  // With --fit: 100 columns, a sample each, instead of 200.
  bool samples = false;
  Layout layout = Layout::records;
  bool verbose = false;
};

// Reads the command line; a usage error ends the program with status 2.
EncodeOptions parse_encode_options(int argc, char** argv);

}  // namespace keldoran
