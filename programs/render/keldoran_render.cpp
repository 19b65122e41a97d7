// keldoran-render: runs the viewer without a display or a key wait and
// writes its screen as an indexed PNG, for one landscape or many at once.

#include <cerrno>
#include <cstdlib>
// After a C library header, which says whether it is glibc.
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>

#include "runtime/console.hpp"
#include "runtime/platform/arguments.hpp"
#include "runtime/platform/file_status.hpp"
#include "runtime/signals.hpp"
#include "runtime/standard_descriptors.hpp"
#include "cli/tool_main.hpp"
#include "programs/render/memory_reserve.hpp"
#include "runtime/quoted_name.hpp"
#include "programs/render/render_batch.hpp"
#include "programs/render/render_options.hpp"
#include "programs/render/render_plan.hpp"

namespace {

using namespace keldoran;

bool is_folder(const std::string& path) {
  FileStatus status = status_of_path(path);
  if (status.kind == FileStatus::Kind::folder) return true;
  errno = status.kind == FileStatus::Kind::missing ? status.error : ENOTDIR;
  return false;
}

int render(int argc, char** argv, const ClosedAtStart& closed) {
  RenderOptions options = parse_render_options(argc, argv);
  bool batch = !options.output_dir.empty();
  if (!batch && options.output == "-" && closed.output) {
    fail("standard output: " + system_text(EBADF));
  }
  for (const LandscapeLocation& input : options.inputs) {
    if (input.kind == LandscapeLocation::Kind::standard_input && closed.input) {
      fail("standard input: " + system_text(EBADF));
    }
  }
  if (!batch && options.output == "-" && is_console(1)) {
    throw UsageError("will not write a PNG to a terminal; use -o FILE or a redirection", false);
  }
  if (batch && !is_folder(options.output_dir)) {
    fail(quoted_name(options.output_dir) + ": " + system_text(errno));
  }
  std::vector<RenderJob> jobs = plan_jobs(options);
  // Ctrl-C, SIGTERM and SIGHUP end the runs at their next look; no
  // unfinished output is kept.
  install_signal_handlers(InterruptIs::an_end);
  RenderSettings settings{options.stage, options.shape, options.compression, options.verbose, options.strict, batch};
  BatchResult result = render_batch(jobs, settings, options.jobs, batch && is_console(2));
  if (result.ended) fail("ended on request; no unfinished output was kept");
  return result.failed == 0 ? EXIT_SUCCESS : exit_failure;
}

// Every job takes and gives back about the same memory: the C library
// keeps what was freed for the next one instead of returning it to the
// system and asking again.
void keep_freed_memory() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  keep_freed_memory();
  ClosedAtStart closed = keep_standard_descriptors_open();
  return run_tool(program_name, [&] {
    if (!take_memory_reserve()) throw std::bad_alloc{};
    install_out_of_memory_handler();
    return render(argc, utf8_arguments(argc, argv), closed);
  });
}
