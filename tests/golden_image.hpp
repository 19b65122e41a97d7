#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "screen/frame.hpp"

namespace keldoran::testing {

// Holds a picture against the golden NAME.png kept in tests/data (its
// README says how each was made), by size, palette and indexes. On a
// mismatch the picture shown is left in the build tree as NAME-ACTUAL.png,
// and the failure names it; a match removes any left from before.
::testing::AssertionResult matches_golden(const std::string& name, const std::filesystem::path& shown_png);
// The same for a screen, as keldoran-render would write it.
::testing::AssertionResult matches_golden(const std::string& name, const Frame& shown);

}  // namespace keldoran::testing
