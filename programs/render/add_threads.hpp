#pragma once

#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace keldoran {

// Adds threads running `work` until `threads` holds `count`, or as many as
// the system and the memory allow; those there are then do all the work.
template <typename Work>
void add_threads(std::vector<std::jthread>& threads, std::size_t count, const Work& work) {
  try {
    threads.reserve(count);
    while (threads.size() < count) threads.emplace_back(work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace keldoran
