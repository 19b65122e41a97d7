#pragma once

#include <vector>

#include "programs/render/render_job.hpp"
#include "programs/render/render_options.hpp"

namespace keldoran {

// The jobs the command line asks for, each input with its output. Two
// inputs that would write one file are a usage error; an output that is an
// input's own file is refused, so that no input is ever written.
std::vector<RenderJob> plan_jobs(const RenderOptions& options);

// NAME.dat's PNG in `folder`: the base name with its last extension replaced.
std::string output_in_folder(const std::string& folder, const std::string& input);

}  // namespace keldoran
