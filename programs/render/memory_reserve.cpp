#include "programs/render/memory_reserve.hpp"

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
  // With the reserve given back, the unwinding and the report have room;
  // without it, the exception still ends only the job that met it.
  std::free(reserve.block.exchange(nullptr));
  throw std::bad_alloc{};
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
