// keldoran-render: runs the viewer without a display or a key wait and
// writes its screen as an indexed PNG, for one landscape or many at once.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#include "runtime/signals.hpp"
#include "runtime/standard_descriptors.hpp"
#include "programs/render/memory_reserve.hpp"
#include "cli/quoted_name.hpp"
#include "programs/render/render_batch.hpp"
#include "programs/render/render_options.hpp"
#include "programs/render/render_plan.hpp"

namespace {

using namespace keldoran;

bool is_folder(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  if (S_ISDIR(status.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

int render(int argc, char** argv, const ClosedAtStart& closed) {
  RenderOptions options = parse_render_options(argc, argv);
  bool batch = !options.output_dir.empty();
  if (!batch && options.output == "-" && closed.output) {
    std::string problem = std::error_code(EBADF, std::generic_category()).message();
    std::fprintf(stderr, "%s: standard output: %s\n", program_name, problem.c_str());
    return exit_failure;
  }
  for (const LandscapeLocation& input : options.inputs) {
    if (input.kind == LandscapeLocation::Kind::standard_input && closed.input) {
      std::string problem = std::error_code(EBADF, std::generic_category()).message();
      std::fprintf(stderr, "%s: standard input: %s\n", program_name, problem.c_str());
      return exit_failure;
    }
  }
  if (!batch && options.output == "-" && isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: will not write a PNG to a terminal; use -o FILE or a redirection\n", program_name);
    return exit_usage;
  }
  if (batch && !is_folder(options.output_dir)) {
    std::string problem = std::error_code(errno, std::generic_category()).message();
    std::fprintf(stderr, "%s: %s: %s\n", program_name, quoted_name(options.output_dir).c_str(), problem.c_str());
    return exit_failure;
  }
  std::vector<RenderJob> jobs = plan_jobs(options);
  // Ctrl-C, SIGTERM and SIGHUP end the runs at their next look; no
  // unfinished output is kept.
  install_signal_handlers(InterruptIs::an_end);
  RenderSettings settings{options.stage, options.shape, options.compression, options.verbose, options.strict, batch};
  BatchResult result = render_batch(jobs, settings, options.jobs, batch && isatty(STDERR_FILENO));
  if (result.ended) std::fprintf(stderr, "%s: ended on request; no unfinished output was kept\n", program_name);
  return result.failed == 0 && !result.ended ? EXIT_SUCCESS : exit_failure;
}

}  // namespace

int main(int argc, char** argv) {
  ClosedAtStart closed = keep_standard_descriptors_open();
  if (!take_memory_reserve()) {
    std::fprintf(stderr, "%s: Out of memory\n", program_name);
    return exit_failure;
  }
  install_out_of_memory_handler();
  try {
    return render(argc, argv, closed);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: Out of memory\n", program_name);
    return exit_failure;
  }
}
