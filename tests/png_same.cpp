// png-same A B: whether two PNGs, or two folders of them, hold the same
// pictures — size, palette and indexes — however they were compressed.
// Other files in the folders must match byte for byte. Exit status 0 when
// all match, 1 otherwise, each difference named on standard output.

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tests/png_reader.hpp"
#include "tests/process.hpp"

namespace {

namespace fs = std::filesystem;

bool same_picture(const fs::path& a, const fs::path& b) {
  return keldoran::testing::same_picture(keldoran::testing::read_indexed_png(a.string()),
                                         keldoran::testing::read_indexed_png(b.string()));
}

bool same_file(const fs::path& a, const fs::path& b) {
  if (!fs::exists(a) || !fs::exists(b)) return false;
  return a.extension() == ".png" ? same_picture(a, b) : keldoran::testing::file_bytes(a) == keldoran::testing::file_bytes(b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: png-same A B   (two PNGs or two folders)\n", stderr);
    return 2;
  }
  fs::path a = argv[1], b = argv[2];
  if (!fs::is_directory(a)) {
    bool same = same_file(a, b);
    if (!same) std::printf("differ: %s %s\n", a.c_str(), b.c_str());
    return same ? 0 : 1;
  }
  std::set<std::string> names;
  for (const fs::path& folder : {a, b}) {
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  }
  int differing = 0;
  for (const std::string& name : names) {
    if (same_file(a / name, b / name)) continue;
    std::printf("differ: %s\n", name.c_str());
    ++differing;
  }
  std::printf("%zu files, %d differ\n", names.size(), differing);
  return differing == 0 ? 0 : 1;
}
