/*
 * Passes finished pictures through a bounded queue to threads that commit them and hand each
 * report to done_. The mutex guards the queue and its flags, while commits and done_ run outside
 * it, so done_ may be called from several threads at once. On destruction the threads empty the
 * queue before they end.
 */
#include "programs/render/commit_queue.hpp"

#include "programs/render/add_threads.hpp"

namespace keldoran {

CommitQueue::CommitQueue(std::size_t threads, Done done) : done_(std::move(done)), wanted_(threads) {}

void CommitQueue::start_threads() {
  started_ = true;
  add_threads(threads_, wanted_, [this] { commit_all(); });
  // Counts the threads really started: 8 allow 16 waiting pictures.
  limit_ = 2 * threads_.size();
}

CommitQueue::~CommitQueue() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a thread about to sleep cannot miss the wake-up.
    closing_ = true;
  }
  work_.notify_all();
  // Joins the threads while the queue they use still exists.
  threads_.clear();
}

void CommitQueue::add(std::size_t job, FinishedPicture picture) {
  std::unique_lock lock(mutex_);
  // Started with the first picture: a batch still waiting for its inputs
  // runs no more threads than its jobs.
  if (!started_) start_threads();
  if (threads_.empty()) {
    lock.unlock();
    done_(job, commit_picture(picture));
    return;
  }
  room_.wait(lock, [&] { return waiting_.size() < limit_; });
  waiting_.emplace_back(job, std::move(picture));
  lock.unlock();
  work_.notify_one();
}

void CommitQueue::commit_all() {
  for (;;) {
    std::unique_lock lock(mutex_);
    work_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    auto [job, picture] = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    room_.notify_one();
    done_(job, commit_picture(picture));
  }
}

}  // namespace keldoran
