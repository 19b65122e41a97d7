/*
 * Opens a picture and passes it to the reader for its format, which drives the sink. Height files
 * have no signature, so their name decides and is tested first; the other formats are told by
 * their first bytes, which peek leaves in place for the reader.
 */
#include <algorithm>
#include <cctype>

#include "cli/tool_main.hpp"
#include "programs/encode/picture_formats.hpp"
#include "programs/encode/picture_source.hpp"

namespace keldoran {

namespace {

bool named_as_hgt(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".hgt";
}

}  // namespace

void check_index_source(const std::string& name, int bits, bool colour) {
  // Colour is tested first, so a 16-bit colour picture is refused for its colour.
  if (colour) fail(name + " is a colour picture without a palette; --index takes palette or greyscale pictures");
  if (bits > 8) {
    fail(name + " has " + std::to_string(bits) +
           "-bit samples, which cannot be palette indexes; --index takes 8-bit pictures");
  }
}

void read_picture(const std::string& path, LevelSource source, RowSink& sink) {
  ByteSource bytes(path);
  if (named_as_hgt(path)) {
    read_hgt(bytes, source, sink);
    return;
  }
  const std::string start = bytes.peek(8);
  // The TIFF marks hold a zero byte, so their length is passed along; without it the strings would
  // end early.
  if (start == "\x89PNG\r\n\x1a\n") {
    read_png(bytes, source, sink);
  } else if (start.rfind(std::string("II*\0", 4), 0) == 0 || start.rfind(std::string("MM\0*", 4), 0) == 0 ||
             start.rfind(std::string("II+\0", 4), 0) == 0 || start.rfind(std::string("MM\0+", 4), 0) == 0) {
    read_tiff(bytes, source, sink);
  } else if (start.size() >= 3 && start[0] == 'P' && std::string_view("2356").find(start[1]) != std::string_view::npos &&
             std::isspace(static_cast<unsigned char>(start[2]))) {
    read_pnm(bytes, source, sink);
  } else {
    fail(bytes.name() + ": not a picture keldoran-encode reads (PNG, TIFF, PGM or PPM, or an SRTM height file named *.hgt)");
  }
}

}  // namespace keldoran
