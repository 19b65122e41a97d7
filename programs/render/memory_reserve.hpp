#pragma once

namespace keldoran {

// Memory held back so that running out of it is always told. When an
// allocation fails, the reserve is given back and std::bad_alloc thrown,
// with room left to unwind and to say "Out of memory"; with no reserve left,
// std::bad_alloc is thrown all the same: never a crash. False when the
// reserve cannot be had even now.
bool take_memory_reserve();

// Makes failed allocations use the reserve, as above.
void install_out_of_memory_handler();

}  // namespace keldoran
