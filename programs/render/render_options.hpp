#pragma once

#include "cli/command_line.hpp"

#include <string>
#include <vector>

#include "runtime/input_file.hpp"
#include "picture/picture_shape.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

inline constexpr const char* program_name = "keldoran-render";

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

// The command line, read the GNU way. Help and the version are written
// and CommandAnswered thrown; a wrong command line throws UsageError.
RenderOptions parse_render_options(int argc, char** argv);

}  // namespace keldoran
