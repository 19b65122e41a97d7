// Any bytes as keldoran-encode's picture: each reader ends in samples or in
// one failure with a message, within its memory bounds, never a crash. The
// first byte chooses the way: row by row onto the landscape, or held whole,
// resampled to the screen and spread over its own range; indexes or greys.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/tool_main.hpp"
#include "programs/encode/held_picture.hpp"
#include "programs/encode/picture_source.hpp"
#include "programs/encode/sample_mapping.hpp"

namespace {

using namespace keldoran;

void encode(const std::string& path, std::uint8_t way) {
  const LevelSource source = (way & 2) != 0 ? LevelSource::index : LevelSource::grey;
  LandscapeRules rules;
  rules.pairs = (way & 4) != 0 ? PairRule::mean : PairRule::equal;
  rules.map.as_stored = source == LevelSource::index;
  if ((way & 1) == 0) {
    LandscapeBuilder builder(rules, "picture");
    read_picture(path, source, builder);
    if (builder.take_samples().size() % 100 != 0) std::abort();
    return;
  }
  HeldPictureSink held("picture", source == LevelSource::grey);
  read_picture(path, source, held);
  HeldPicture picture = held.take();
  if (source == LevelSource::grey) {
    picture = fitted_to_screen(picture, (way & 8) != 0 ? 100 : 200, "picture");
    rules.map = own_range(picture, (way >> 4) % 50, rules.map.band);
  }
  LandscapeBuilder builder(rules, "picture");
  picture.replay(builder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  int fd = memfd_create("picture", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 1 && write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) std::abort();
  try {
    encode("/proc/self/fd/" + std::to_string(fd), data[0]);
  } catch (const ToolFailure& failure) {
    if (std::string(failure.what()).empty()) std::abort();
  }
  close(fd);
  return 0;
}
