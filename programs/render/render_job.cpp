#include "programs/render/render_job.hpp"

#include <cstdio>
#include <new>

#include "runtime/errors.hpp"
#include "runtime/run_end.hpp"
#include "headless/headless_run.hpp"
#include "programs/render/memory_reserve.hpp"
#include "cli/output_file.hpp"
#include "picture/png_image.hpp"
#include "programs/render/render_options.hpp"

namespace keldoran {

namespace {

std::string line(const std::string& subject, std::string_view text) {
  std::string out = std::string{program_name} + ": ";
  if (!subject.empty()) out += subject + ": ";
  out += text;
  out += '\n';
  return out;
}

std::string outcome_line(const RenderJob& job, const RenderSettings& settings, const HeadlessRun& run) {
  std::string rows = std::to_string(run.row_count) + " rows; ";
  std::string text;
  if (run.outcome.stopped_at_row_limit()) {
    text = rows + "loading stopped at the row limit";
  } else {
    std::uint8_t number = run.outcome.first_trapped_error;
    text = rows + "loading ended by error " + std::to_string(number) + " \"" + std::string{error_text(number)} + "\"";
  }
  return line(settings.name_in_verbose ? job.input_name : "", text);
}

bool asked_to_end() { return poll_run_end() == RunEnd::end; }

JobReport failed(std::string lines) { return {JobReport::Result::failed, std::move(lines)}; }

JobReport write_picture(const RenderJob& job, const RenderSettings& settings, const HeadlessRun& run,
                        std::string lines) {
  Frame frame{run.pixels, run.palette};
  std::string problem;
  if (job.output == "-") {
    if (!write_indexed_png(stdout, frame, settings.shape, settings.compression, problem)) {
      return failed(lines + line("standard output", problem));
    }
    return {JobReport::Result::written, std::move(lines)};
  }
  std::string output_name = quoted_name(job.output);
  // A wait for a pipe's reader that a signal cut short is an end, not a
  // failure.
  auto failed_or_ended = [&](std::string_view problem_text) {
    if (asked_to_end()) return JobReport{JobReport::Result::ended, std::move(lines)};
    return failed(lines + line(output_name, problem_text));
  };
  OutputFile output(job.output);
  if (output.stream() == nullptr) return failed_or_ended(output.problem());
  if (!write_indexed_png(output.stream(), frame, settings.shape, settings.compression, problem)) {
    return failed_or_ended(problem);
  }
  if (asked_to_end()) return {JobReport::Result::ended, std::move(lines)};
  if (!output.commit()) return failed_or_ended(output.problem());
  return {JobReport::Result::written, std::move(lines)};
}

JobReport render(const RenderJob& job, const RenderSettings& settings) {
  if (!job.refusal.empty()) return failed(line(quoted_name(job.output), job.refusal));
  if (asked_to_end()) return {JobReport::Result::ended, ""};
  HeadlessRun run;
  try {
    run = run_headless(job.input, settings.stage);
  } catch (const RunTimeError& error) {
    return failed(line(job.input_name, error_text(error.number)));
  } catch (const StartupError&) {
    // The only refusal of a headless start: no working memory for it.
    return {JobReport::Result::out_of_memory, {}};
  } catch (const TerminationRequest&) {
    return {JobReport::Result::ended, ""};
  }
  return write_picture(job, settings, run, settings.verbose ? outcome_line(job, settings, run) : "");
}

}  // namespace

JobReport render_job(const RenderJob& job, const RenderSettings& settings) {
  try {
    return render(job, settings);
  } catch (const std::bad_alloc&) {
    // What the failed job held is given back by now: the reserve is taken
    // again for the next job.
    take_memory_reserve();
    return {JobReport::Result::out_of_memory, {}};
  }
}

}  // namespace keldoran
