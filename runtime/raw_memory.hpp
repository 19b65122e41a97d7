#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace keldoran {

// Memory for the run time's own buffers, taken with malloc, which fails by
// giving null. The nothrow forms of new throw and catch inside, and a throw
// when no memory is left for the exception itself ends the process.
struct FreeBytes {
  void operator()(char* bytes) const { std::free(bytes); }
};
using RawBytes = std::unique_ptr<char[], FreeBytes>;

inline RawBytes allocate_bytes(std::size_t size) { return RawBytes(static_cast<char*>(std::malloc(size))); }

}  // namespace keldoran
