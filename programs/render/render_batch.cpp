#include "programs/render/render_batch.hpp"

#include "programs/render/render_options.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace keldoran {

namespace {

// Tells the jobs' lines and the count, one job at a time.
class Reporter {
 public:
  Reporter(std::size_t total, bool progress) : total_(total), progress_(progress) {}

  void job_done(const JobReport& report) {
    std::lock_guard lock(mutex_);
    if (progress_) std::fputs("\r\033[K", stderr);
    std::fputs(report.lines.c_str(), stderr);
    ++done_;
    if (report.result == JobReport::Result::failed) ++result_.failed;
    if (report.result == JobReport::Result::ended) result_.ended = true;
    if (progress_) draw();
  }

  // Written without making anything: memory has just run out.
  void out_of_memory(const RenderJob& job) {
    std::lock_guard lock(mutex_);
    if (progress_) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "%s: %s: Out of memory\n", program_name, job.input_name.c_str());
    ++done_;
    ++result_.failed;
    if (progress_) draw();
  }

  BatchResult finish() {
    std::lock_guard lock(mutex_);
    if (progress_) std::fputs("\n", stderr);
    return result_;
  }

 private:
  void draw() {
    std::fprintf(stderr, "\r%zu/%zu done, %d failed", done_, total_, result_.failed);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  std::size_t total_;
  std::size_t done_ = 0;
  bool progress_;
  BatchResult result_;
};

}  // namespace

BatchResult render_batch(const std::vector<RenderJob>& jobs, const RenderSettings& settings, int workers,
                         bool progress) {
  Reporter reporter(jobs.size(), progress);
  // Jobs that ran out of memory beside others get a second run alone,
  // once the others are done.
  std::vector<char> short_of_memory(jobs.size(), 0);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      JobReport report = render_job(jobs[i], settings);
      if (report.result == JobReport::Result::out_of_memory) {
        short_of_memory[i] = 1;
      } else {
        reporter.job_done(report);
      }
    }
  };
  std::vector<std::jthread> helpers;
  auto wanted = static_cast<std::size_t>(workers < 1 ? 1 : workers);
  if (wanted > jobs.size()) wanted = jobs.size();
  try {
    helpers.reserve(wanted);
    while (helpers.size() + 1 < wanted) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // The system allows no more threads; those there are share the jobs.
  } catch (const std::bad_alloc&) {
    // Nor is there memory for more.
  }
  work();
  helpers.clear();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (short_of_memory[i] == 0) continue;
    JobReport report = render_job(jobs[i], settings);
    if (report.result == JobReport::Result::out_of_memory) {
      reporter.out_of_memory(jobs[i]);
    } else {
      reporter.job_done(report);
    }
  }
  return reporter.finish();
}

}  // namespace keldoran
