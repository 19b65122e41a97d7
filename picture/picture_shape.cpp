/*
 * Maps a picture row back to its screen row in integer arithmetic.
 */
#include "picture/picture_shape.hpp"

#include <cstdint>

namespace keldoran {

int PictureShape::source_row(int y) const {
  if (aspect == Aspect::square) return y / scale;
  // At scale 1 the step is 54613, so picture rows 2 and 3 both show screen row 2.
  std::uint32_t step = (std::uint32_t{screen_height} << 16) / static_cast<std::uint32_t>(height());
  return static_cast<int>((static_cast<std::uint32_t>(y) * step + step / 2) >> 16);
}

}  // namespace keldoran
