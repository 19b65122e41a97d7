#pragma once

#include <vector>

#include "programs/render/render_job.hpp"

namespace keldoran {

struct BatchResult {
  int failed = 0;
  // A request to end stopped the batch; unfinished outputs were not written.
  bool ended = false;
};

// Renders the jobs on up to `workers` threads, each job exactly as a run of
// its own would. Each job's lines are told as it ends; with `progress`, one
// line on standard error (a terminal) keeps the count. Memory that cannot
// be had even to tell a job's failure ends the batch with std::bad_alloc.
BatchResult render_batch(const std::vector<RenderJob>& jobs, const RenderSettings& settings, int workers,
                         bool progress);

}  // namespace keldoran
