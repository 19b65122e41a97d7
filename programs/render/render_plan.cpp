/*
 * Pairs each input with its output in two passes. The first names the outputs, stops the whole
 * command when two share a name, and records which files the inputs are. The second checks outputs
 * against that finished record, since an output may be an input listed later; a match marks just
 * that job as refused.
 */
#include "programs/render/render_plan.hpp"

#include <map>
#include <utility>

#include "runtime/platform/file_status.hpp"
#include "runtime/quoted_name.hpp"

namespace keldoran {

namespace {

std::string input_name(const LandscapeLocation& input) {
  switch (input.kind) {
    case LandscapeLocation::Kind::standard_input:
      return "standard input";
    case LandscapeLocation::Kind::path:
      return quoted_name(input.path);
    case LandscapeLocation::Kind::default_name:
      break;
  }
  return std::string{landscape_file_name};
}

// Leaves `identity` untouched and returns false unless the input is a regular file.
bool identity_of(const LandscapeLocation& input, FileIdentity& identity) {
  FileStatus status;
  switch (input.kind) {
    case LandscapeLocation::Kind::standard_input:
      status = status_of_standard_input();
      break;
    case LandscapeLocation::Kind::path:
      status = status_of_path(input.path);
      break;
    case LandscapeLocation::Kind::default_name:
      status = status_of_path(find_landscape_name());
      break;
  }
  if (status.kind != FileStatus::Kind::regular) return false;
  identity = status.identity;
  return true;
}

}  // namespace

// `folder` must not be empty, as back() is read. With "out", "maps/a.b.dat" gives "out/a.b.png";
// ".dat" keeps its leading dot and gives "out/.dat.png".
std::string output_in_folder(const std::string& folder, const std::string& input) {
  std::string base = input;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  base = base.substr(base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1);
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return folder + (folder.back() == '/' ? "" : "/") + base + ".png";
}

std::vector<RenderJob> plan_jobs(const RenderOptions& options) {
  std::vector<RenderJob> jobs;
  std::map<FileIdentity, std::string> inputs;
  std::map<std::string, std::string> writers;
  for (const LandscapeLocation& input : options.inputs) {
    RenderJob job{input, input_name(input), options.output, ""};
    if (!options.output_dir.empty()) {
      std::string path = input.kind == LandscapeLocation::Kind::path ? input.path : std::string{landscape_file_name};
      job.output = output_in_folder(options.output_dir, path);
      // emplace keeps the earlier entry on a clash, so the message can name both inputs, as for
      // a/x.dat and b/x.dat.
      auto [writer, fresh] = writers.emplace(job.output, job.input_name);
      if (!fresh) {
        usage_error(writer->second + " and " + job.input_name + " would both be written to " +
                    quoted_name(job.output));
      }
    }
    FileIdentity identity;
    if (identity_of(input, identity)) inputs.emplace(identity, job.input_name);
    jobs.push_back(std::move(job));
  }
  for (RenderJob& job : jobs) {
    if (job.output == "-") continue;
    FileStatus status = status_of_path(job.output);
    if (status.kind == FileStatus::Kind::missing) continue;
    // Looked up by identity, not by name, so another spelling of an input's path is caught too.
    auto input = inputs.find(status.identity);
    if (input != inputs.end()) job.refusal = "is the input " + input->second + "; an input is never written";
  }
  return jobs;
}

}  // namespace keldoran
