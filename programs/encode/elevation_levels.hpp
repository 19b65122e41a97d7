#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace keldoran {

// Elevations (floating-point or signed samples, which have no black or
// white of their own) spread over 0..65535 from the lowest to the highest
// found. NaN, infinities and the file's no-data value are not ground: they
// take level 0 with the lowest, so they show as the lowest ground does.
struct ElevationSpan {
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  std::optional<double> no_data;

  bool is_ground(double value) const { return std::isfinite(value) && value != no_data; }
  void take(double value) {
    if (!is_ground(value)) return;
    if (value < lowest) lowest = value;
    if (value > highest) highest = value;
  }
  std::uint16_t level(double value) const {
    if (!is_ground(value) || !(highest > lowest)) return 0;
    return static_cast<std::uint16_t>(std::lround((value - lowest) / (highest - lowest) * 65535.0));
  }
};

}  // namespace keldoran
