#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace keldoran {

// The X library waits for a server, or reads an endless authority file,
// in calls that no signal cuts short. While the display is in use, a
// request to end that the program has not acted on within the grace time is
// taken to be stuck there: the process ends at once with status 0, and the
// server drops the window with the connection. Nothing else of the run
// needs the end steps while the display holds it.
class StallGuard {
 public:
  explicit StallGuard(std::chrono::milliseconds grace) : grace_(grace) {}
  ~StallGuard() { stop(); }
  StallGuard(const StallGuard&) = delete;
  StallGuard& operator=(const StallGuard&) = delete;

  // Both may be called again; start while started and stop while stopped
  // do nothing.
  void start();
  void stop();

 private:
  void watch();

  std::chrono::milliseconds grace_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace keldoran
