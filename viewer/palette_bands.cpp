#include "runtime/conversions.hpp"
#include "runtime/int16.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

void set_palette_entry(Screen& screen, std::int16_t index, std::int16_t red, std::int16_t green,
                       std::int16_t blue) {
  // Blue is widened before its product; 256 x green is a 16-bit product,
  // widened afterwards. The sum wraps as 32-bit arithmetic does.
  std::int64_t packed = std::int64_t{blue} * 65536 + wrap16(256 * green) + red;
  screen.set_palette(index, static_cast<std::int32_t>(static_cast<std::uint32_t>(packed)));
}

void load_palette_bands(Screen& screen) {
  for (std::int16_t i = 0; i <= 31; ++i) set_palette_entry(screen, i, 0, 0, 0);
  for (std::int16_t i = 32; i <= 159; ++i) {
    std::int16_t grey = round_to_int(floor_real(to_real(sub16(i, 32)) / ShortReal{2.0f}));
    set_palette_entry(screen, i, grey, grey, grey);
  }
  for (std::int16_t i = 160; i <= 255; ++i) set_palette_entry(screen, i, 63, 63, 63);
}

}  // namespace keldoran
