#pragma once

#include "screen/frame.hpp"

namespace keldoran {

// The palette the 256-colour mode starts with: the sixteen standard text
// colours, a sixteen-step grey ramp, a 6x6x6 colour cube and black.
const Palette& default_palette();

}  // namespace keldoran
