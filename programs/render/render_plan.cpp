#include "programs/render/render_plan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <utility>

#include "runtime/quoted_name.hpp"

namespace keldoran {

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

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

bool identity_of(const LandscapeLocation& input, FileIdentity& identity) {
  struct stat status {};
  int result = -1;
  switch (input.kind) {
    case LandscapeLocation::Kind::standard_input:
      result = fstat(STDIN_FILENO, &status);
      break;
    case LandscapeLocation::Kind::path:
      result = stat(input.path.c_str(), &status);
      break;
    case LandscapeLocation::Kind::default_name:
      result = stat(find_landscape_name().c_str(), &status);
      break;
  }
  if (result != 0 || !S_ISREG(status.st_mode)) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

}  // namespace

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
    struct stat status {};
    if (job.output == "-" || stat(job.output.c_str(), &status) != 0) continue;
    auto input = inputs.find({status.st_dev, status.st_ino});
    if (input != inputs.end()) job.refusal = "is the input " + input->second + "; an input is never written";
  }
  return jobs;
}

}  // namespace keldoran
