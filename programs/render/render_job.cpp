#include "programs/render/render_job.hpp"

#include <cerrno>
#include <cstdio>
#include <new>

#include "runtime/errors.hpp"
#include "runtime/run_end.hpp"
#include "headless/headless_run.hpp"
#include "programs/render/memory_reserve.hpp"
#include "cli/output_file.hpp"
#include "cli/tool_main.hpp"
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

bool reached_the_end(const HeadlessRun& run) { return run.outcome.first_trapped_error == error::input_past_end; }

// How loading ended, as the user reads it: the data's own end is no error.
std::string how_loading_ended(const HeadlessRun& run) {
  std::string rows = std::to_string(run.row_count) + (run.row_count == 1 ? " row" : " rows");
  if (reached_the_end(run)) return rows + ", the whole file";
  if (run.outcome.stopped_at_row_limit()) return rows + "; stopped at the row limit";
  std::uint8_t number = run.outcome.first_trapped_error;
  return rows + "; stopped by error " + std::to_string(number) + " \"" + std::string{error_text(number)} + "\"";
}

// Every screen row filled, and loading ended by the data's end or the row
// limit.
bool complete_landscape(const HeadlessRun& run) {
  return run.row_count >= screen_height && (reached_the_end(run) || run.outcome.stopped_at_row_limit());
}

// The viewer's text, and the system's reason where it tells more than
// "File not found", "Out of memory" or another holder's lock.
std::string open_failure(const RunTimeError& error) {
  std::string text{error_text(error.number)};
  int reason = error.system_error;
  if (reason != 0 && reason != ENOENT && reason != ENOMEM && reason != EWOULDBLOCK) {
    text += " (" + system_text(reason) + ")";
  }
  return text;
}

bool asked_to_end() { return poll_run_end() == RunEnd::end; }

JobReport failed(std::string lines) { return {JobReport::Result::failed, std::move(lines)}; }

// A wait for a pipe's reader that a signal cut short is an end, not a
// failure.
JobReport failed_or_ended(std::string lines, const std::string& output_name, std::string_view problem_text) {
  if (asked_to_end()) return JobReport{JobReport::Result::ended, std::move(lines)};
  return failed(lines + line(output_name, problem_text));
}

JobReport commit(FinishedPicture& picture) {
  if (asked_to_end()) return {JobReport::Result::ended, std::move(picture.lines)};
  if (!picture.file->commit()) return failed_or_ended(std::move(picture.lines), picture.output_name, picture.file->problem());
  return {JobReport::Result::written, std::move(picture.lines)};
}

JobReport write_picture(const RenderJob& job, const RenderSettings& settings, const HeadlessRun& run,
                        std::string lines, FinishedPicture* finished) {
  Frame frame{run.pixels, run.palette};
  std::string problem;
  if (job.output == "-") {
    if (!write_indexed_png(stdout, frame, settings.shape, settings.compression, problem)) {
      return failed(lines + line("standard output", problem));
    }
    return {JobReport::Result::written, std::move(lines)};
  }
  FinishedPicture picture;
  picture.output_name = quoted_name(job.output);
  picture.file = std::make_unique<OutputFile>(job.output);
  OutputFile& output = *picture.file;
  if (output.stream() == nullptr) return failed_or_ended(std::move(lines), picture.output_name, output.problem());
  if (!write_indexed_png(output.stream(), frame, settings.shape, settings.compression, problem)) {
    return failed_or_ended(std::move(lines), picture.output_name, problem);
  }
  picture.lines = std::move(lines);
  if (finished == nullptr) return commit(picture);
  *finished = std::move(picture);
  return {JobReport::Result::to_commit, ""};
}

JobReport render(const RenderJob& job, const RenderSettings& settings, FinishedPicture* finished) {
  if (!job.refusal.empty()) return failed(line(quoted_name(job.output), job.refusal));
  if (asked_to_end()) return {JobReport::Result::ended, ""};
  HeadlessRun run;
  try {
    run = run_headless(job.input, settings.stage);
  } catch (const RunTimeError& error) {
    return failed(line(job.input_name, open_failure(error)));
  } catch (const StartupError&) {
    // The only refusal of a headless start: no working memory for it.
    return {JobReport::Result::out_of_memory, {}};
  } catch (const TerminationRequest&) {
    return {JobReport::Result::ended, ""};
  }
  std::string lines = settings.verbose ? line(settings.name_in_verbose ? job.input_name : "", how_loading_ended(run)) : "";
  if (settings.strict && !complete_landscape(run)) {
    return failed(lines + line(job.input_name, "not a complete landscape (" + how_loading_ended(run) + ")"));
  }
  return write_picture(job, settings, run, std::move(lines), finished);
}

}  // namespace

FinishedPicture::FinishedPicture() = default;
FinishedPicture::FinishedPicture(FinishedPicture&&) noexcept = default;
FinishedPicture& FinishedPicture::operator=(FinishedPicture&&) noexcept = default;
FinishedPicture::~FinishedPicture() = default;

JobReport commit_picture(FinishedPicture& picture) {
  try {
    return commit(picture);
  } catch (const std::bad_alloc&) {
    picture.file.reset();
    return {JobReport::Result::out_of_memory, {}};
  }
}

JobReport render_job(const RenderJob& job, const RenderSettings& settings, FinishedPicture* finished) {
  try {
    return render(job, settings, finished);
  } catch (const std::bad_alloc&) {
    // What the failed job held is given back by now: the reserve is taken
    // again for the next job.
    take_memory_reserve();
    return {JobReport::Result::out_of_memory, {}};
  }
}

}  // namespace keldoran
