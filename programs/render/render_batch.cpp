#include "programs/render/render_batch.hpp"

#include "programs/render/add_threads.hpp"
#include "programs/render/commit_queue.hpp"
#include "programs/render/render_options.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <new>
#include <thread>

namespace keldoran {

namespace {

// Pictures being committed at once, at most: enough for the file system
// to join their syncs. As many workers or more commit their own pictures:
// measured, their syncs then wait less than with more threads.
constexpr std::size_t commit_threads = 8;

// Tells the jobs' lines and the count, in the jobs' order: a job that ends
// early waits for those before it. A job passed over for a second run is
// told when that ends.
class Reporter {
 public:
  Reporter(const std::vector<RenderJob>& jobs, bool progress)
      : jobs_(jobs), held_(jobs.size()), passed_(jobs.size(), 0), progress_(progress) {}

  void job_done(std::size_t job, JobReport report) {
    std::lock_guard lock(mutex_);
    held_[job] = std::move(report);
    tell_ready();
  }

  void pass_over(std::size_t job) {
    std::lock_guard lock(mutex_);
    passed_[job] = 1;
    tell_ready();
  }

  // For the second runs, once every other job is told.
  void second_run_done(std::size_t job, const JobReport& report) {
    std::lock_guard lock(mutex_);
    tell(job, report);
  }

  BatchResult finish() {
    std::lock_guard lock(mutex_);
    if (progress_) std::fputs("\n", stderr);
    return result_;
  }

 private:
  void tell_ready() {
    for (; next_ < held_.size() && (held_[next_] || passed_[next_] != 0); ++next_) {
      if (held_[next_]) tell(next_, *held_[next_]);
      held_[next_].reset();
    }
  }

  void tell(std::size_t job, const JobReport& report) {
    if (progress_) std::fputs("\r\033[K", stderr);
    // Out of memory even for the second run: written without making
    // anything.
    if (report.result == JobReport::Result::out_of_memory) {
      std::fprintf(stderr, "%s: %s: Out of memory\n", program_name, jobs_[job].input_name.c_str());
    } else {
      std::fputs(report.lines.c_str(), stderr);
    }
    ++done_;
    if (report.result == JobReport::Result::failed || report.result == JobReport::Result::out_of_memory) {
      ++result_.failed;
    }
    if (report.result == JobReport::Result::ended) result_.ended = true;
    if (progress_) draw();
  }

  void draw() {
    std::fprintf(stderr, "\r%zu/%zu done, %d failed", done_, jobs_.size(), result_.failed);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  const std::vector<RenderJob>& jobs_;
  std::vector<std::optional<JobReport>> held_;
  std::vector<char> passed_;
  std::size_t next_ = 0;
  std::size_t done_ = 0;
  bool progress_;
  BatchResult result_;
};

}  // namespace

BatchResult render_batch(const std::vector<RenderJob>& jobs, const RenderSettings& settings, int workers,
                         bool progress) {
  Reporter reporter(jobs, progress);
  // Jobs that ran out of memory beside others get a second run alone,
  // once the others are done.
  std::vector<char> short_of_memory(jobs.size(), 0);
  auto short_of_memory_for = [&](std::size_t job) {
    short_of_memory[job] = 1;
    reporter.pass_over(job);
  };
  auto settle = [&](std::size_t job, JobReport report) {
    if (report.result == JobReport::Result::out_of_memory) {
      short_of_memory_for(job);
    } else {
      reporter.job_done(job, std::move(report));
    }
  };
  auto wanted = static_cast<std::size_t>(workers < 1 ? 1 : workers);
  if (wanted > jobs.size()) wanted = jobs.size();
  {
    CommitQueue commits(jobs.size() > 1 && wanted < commit_threads ? commit_threads : 0, settle);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i = next++; i < jobs.size(); i = next++) {
        FinishedPicture picture;
        JobReport report = render_job(jobs[i], settings, &picture);
        if (report.result == JobReport::Result::to_commit) {
          try {
            commits.add(i, std::move(picture));
          } catch (const std::bad_alloc&) {
            short_of_memory_for(i);
          }
        } else {
          settle(i, std::move(report));
        }
      }
    };
    // This thread is one of the workers.
    std::vector<std::jthread> helpers;
    add_threads(helpers, wanted > 1 ? wanted - 1 : 0, work);
    work();
    helpers.clear();
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (short_of_memory[i] != 0) reporter.second_run_done(i, render_job(jobs[i], settings));
  }
  return reporter.finish();
}

}  // namespace keldoran
