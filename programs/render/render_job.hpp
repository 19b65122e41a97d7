#pragma once

#include <memory>
#include <string>

#include "runtime/input_file.hpp"
#include "picture/picture_shape.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

// One landscape to one PNG.
struct RenderJob {
  LandscapeLocation input;
  // The input as messages name it, quoted.
  std::string input_name;
  // "-" is standard output.
  std::string output;
  // Set when the job must not run, e.g. the output is one of the inputs.
  std::string refusal;
};

// What every job shares.
struct RenderSettings {
  Phase stage = Phase::caption;
  PictureShape shape;
  int compression = 0;
  bool verbose = false;
  bool strict = false;
  // In a batch, the verbose line starts with the input's name.
  bool name_in_verbose = false;
};

struct JobReport {
  // out_of_memory: the job found too little memory and nothing was told;
  // its lines are empty, since making them could fail too. to_commit: the
  // picture is written but not yet committed (see FinishedPicture).
  enum class Result { written, failed, ended, out_of_memory, to_commit };
  Result result = Result::written;
  // The job's lines for standard error, each ending in a newline.
  std::string lines;
};

class OutputFile;

// A picture written to its output file, which is still to be committed.
struct FinishedPicture {
  std::unique_ptr<OutputFile> file;
  // The output as messages name it, quoted.
  std::string output_name;
  // The job's lines so far.
  std::string lines;
  FinishedPicture();
  FinishedPicture(FinishedPicture&&) noexcept;
  FinishedPicture& operator=(FinishedPicture&&) noexcept;
  ~FinishedPicture();
};

// Renders one job. Never throws: a failure is told in the report, and a
// request to end leaves no output behind. With `finished`, a picture
// written to a file is left there uncommitted, the report saying to_commit.
JobReport render_job(const RenderJob& job, const RenderSettings& settings, FinishedPicture* finished = nullptr);

// Syncs and renames the picture's file, as a job without `finished` does
// itself. Never throws.
JobReport commit_picture(FinishedPicture& picture);

}  // namespace keldoran
