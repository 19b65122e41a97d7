#pragma once

#include "programs/encode/byte_source.hpp"
#include "programs/encode/picture_source.hpp"

namespace keldoran {

// The largest picture a reader takes; PNG's rows are narrower still.
inline constexpr std::uint32_t widest_picture = 1u << 20;
inline constexpr std::uint32_t tallest_picture = 1u << 24;

// One reader a format, each at the start of its file. They hand over rows
// as read_picture promises.
void read_png(ByteSource& source, LevelSource level_source, RowSink& sink);
void read_tiff(ByteSource& source, LevelSource level_source, RowSink& sink);
void read_pnm(ByteSource& source, LevelSource level_source, RowSink& sink);
void read_hgt(ByteSource& source, LevelSource level_source, RowSink& sink);

// A colour's luma, (299 R + 587 G + 114 B) / 1000 with halves rounded up.
inline std::uint32_t luma(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return (299 * red + 587 * green + 114 * blue + 500) / 1000;
}

// A stored sample of one byte, or of two bytes most significant first, as
// PNG, PGM/PPM and SRTM files keep them.
inline std::uint32_t stored_sample(const std::uint8_t* at, std::size_t bytes) {
  return bytes == 2 ? (static_cast<std::uint32_t>(at[0]) << 8) | at[1] : at[0];
}

// Refuses --index for samples wider than 8 bits or for colour.
void check_index_source(const std::string& name, int bits, bool colour);

}  // namespace keldoran
