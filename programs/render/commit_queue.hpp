#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "programs/render/render_job.hpp"

namespace keldoran {

// Commits finished pictures (sync, then rename) on threads of their own.
// A sync mostly waits for the disk, and the file system serves syncs that
// wait at the same time with one journal commit, so a batch's jobs need
// not wait for them one by one. Without threads, add() commits at once.
class CommitQueue {
 public:
  using Done = std::function<void(std::size_t job, JobReport report)>;
  CommitQueue(std::size_t threads, Done done);
  // Commits everything added first.
  ~CommitQueue();
  CommitQueue(const CommitQueue&) = delete;
  CommitQueue& operator=(const CommitQueue&) = delete;

  // Waits while as many pictures as there are threads, twice over, are
  // still to be committed, so that open files stay few.
  void add(std::size_t job, FinishedPicture picture);

 private:
  void start_threads();
  void commit_all();

  Done done_;
  std::mutex mutex_;
  // One waiter woken per picture added or taken: with every thread woken
  // each time, the wake-ups cost more than the commits on a fast disk.
  std::condition_variable work_;
  std::condition_variable room_;
  std::deque<std::pair<std::size_t, FinishedPicture>> waiting_;
  std::size_t wanted_;
  std::size_t limit_ = 0;
  bool started_ = false;
  bool closing_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace keldoran
