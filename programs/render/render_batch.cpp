#include "programs/render/render_batch.hpp"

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
  std::atomic<std::size_t> next{0};
  std::atomic<bool> out_of_memory{false};
  auto work = [&] {
    try {
      for (std::size_t i = next++; i < jobs.size() && !out_of_memory; i = next++) {
        reporter.job_done(render_job(jobs[i], settings));
      }
    } catch (const std::bad_alloc&) {
      // Not even a job's line could be had: the batch stops, and says so
      // once all its threads are done.
      out_of_memory = true;
    }
  };
  std::vector<std::jthread> helpers;
  auto wanted = static_cast<std::size_t>(workers < 1 ? 1 : workers);
  if (wanted > jobs.size()) wanted = jobs.size();
  try {
    while (helpers.size() + 1 < wanted) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // The system allows no more threads; those there are share the jobs.
  }
  work();
  helpers.clear();
  if (out_of_memory) throw std::bad_alloc{};
  return reporter.finish();
}

}  // namespace keldoran
