#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace keldoran {

// One host failure code and the run-time error it stands for.
using ErrorMapping = std::pair<int, std::uint8_t>;

template <std::size_t N>
constexpr std::uint8_t look_up_error(const std::array<ErrorMapping, N>& table, int system_error,
                                     std::uint8_t otherwise) {
  for (const auto& [code, number] : table) {
    if (code == system_error) return number;
  }
  return otherwise;
}

}  // namespace keldoran
