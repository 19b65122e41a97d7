#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/frame.hpp"
#include "viewer/viewer.hpp"

namespace keldoran::testing {

// Everything a load leaves behind, so the two ways of loading can be held
// against each other.
struct LoadingResult {
  std::int16_t row_count = 0;
  std::uint8_t first_trapped_error = 0;
  std::int16_t sample = 0;
  // The four fields and the record text.
  std::array<std::string, 5> strings;
  std::size_t storage_used = 0;
  Raster pixels{};
  bool operator==(const LoadingResult&) const = default;
};

// Loads `bytes` with the given options from a file in memory, or, when
// `chunks` is not empty, from a pipe written in chunks of those sizes in
// turn (each read before the next is written, as far as timing allows).
LoadingResult load_bytes(std::string_view bytes, LoadingOptions options, const std::vector<std::size_t>& chunks = {});

// What differs between two results, in words; empty when nothing does.
std::string loading_difference(const LoadingResult& expected, const LoadingResult& got);

}  // namespace keldoran::testing
