#pragma once

#include "cli/command_line.hpp"

#include <string>
#include <vector>

#include "runtime/input_file.hpp"
#include "picture/picture_shape.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

inline constexpr const char* program_name = "keldoran-render";
inline constexpr int exit_failure = 1;

struct RenderOptions {
  // At least one; none given means the viewer's own keldoran.dat.
  std::vector<LandscapeLocation> inputs;
  // For a single input without an output folder; "-" is standard output.
  std::string output = "-";
  bool output_given = false;
  // Empty when not given.
  std::string output_dir;
  Phase stage = Phase::caption;
  PictureShape shape;
  int compression = 0;
  // How many inputs are rendered at once.
  int jobs = 1;
  bool verbose = false;
  // An input that is not a complete landscape fails.
  bool strict = false;
};

// The command line, read the GNU way. Help and the version end the program
// with status 0; a usage error, with status 2.
RenderOptions parse_render_options(int argc, char** argv);

// Says what is wrong with the command line and where help is, and exits
// with status 2.
[[noreturn]] void usage_error(const std::string& problem);

}  // namespace keldoran
