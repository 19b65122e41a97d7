#include "screen/desktop/stall_guard.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <optional>

#include "runtime/run_end.hpp"

namespace keldoran {

namespace {

constexpr std::chrono::milliseconds look_interval{20};

}  // namespace

void StallGuard::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  // The signals stay with the main thread, whose blocking calls they must
  // cut short: the guard starts with all of them blocked.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] { watch(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void StallGuard::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void StallGuard::watch() {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> asked;
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, look_interval, [this] { return stopping_; })) {
    if (!end_requested()) continue;
    if (!asked) asked = Clock::now();
    if (Clock::now() - *asked >= grace_) _exit(0);
  }
}

}  // namespace keldoran
