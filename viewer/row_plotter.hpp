#pragma once

#include <cstdint>

#include "runtime/int16.hpp"
#include "screen/screen.hpp"
#include "viewer/image_layout.hpp"

namespace keldoran {

// Draws one landscape row as both ways of loading do: the sample of each
// pair of the record text, positions 1, 3, ... 199, as two equal pixels.
// `sample_at(position, previous)` gives a pair's sample; `previous` is the
// last one drawn (or `sample` for the first), which a failed decode keeps.
// Gives the last sample drawn.
template <class SampleAt>
std::int16_t plot_row(Screen& screen, std::int16_t row, std::int16_t sample, SampleAt&& sample_at) {
  for (std::int16_t position = 1; position <= last_sample_position; position += 2) {
    sample = sample_at(position, sample);
    std::int16_t column = add16(position, first_image_column - 1);
    screen.write_pixel(column, row, sample);
    screen.write_pixel(add16(column, 1), row, sample);
  }
  return sample;
}

}  // namespace keldoran
