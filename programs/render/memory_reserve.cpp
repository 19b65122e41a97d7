#include "programs/render/memory_reserve.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace keldoran {

namespace {

// Above malloc's mapping threshold, so that giving it back frees address
// space the stack can grow into, not only heap.
constexpr std::size_t reserve_size = 256 * 1024;

struct MemoryReserveState {
  std::atomic<void*> block{nullptr};
};

MemoryReserveState reserve;

void out_of_memory() {
  void* block = reserve.block.exchange(nullptr);
  if (block != nullptr) {
    std::free(block);
    throw std::bad_alloc{};
  }
  constexpr char message[] = "keldoran-render: Out of memory\n";
  ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;  // nothing is left to tell a failed write with
  _exit(1);
}

}  // namespace

bool take_memory_reserve() {
  if (reserve.block.load() != nullptr) return true;
  void* block = std::malloc(reserve_size);
  if (block == nullptr) return false;
  void* none = nullptr;
  if (!reserve.block.compare_exchange_strong(none, block)) std::free(block);
  return true;
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

}  // namespace keldoran
