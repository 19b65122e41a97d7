// The least a render of a landscape file can cost, to measure keldoran-render
// against: every byte of the file read as the program reads it, then the
// program's own picture of it written through the same PNG code, and
// nothing else. Linked as keldoran-render is, so both start alike.
//
//   read-and-encode-floor --keep FRAME LANDSCAPE       renders LANDSCAPE once
//                                                      and keeps its screen
//   read-and-encode-floor FRAME LANDSCAPE              reads LANDSCAPE, then
//                                                      writes FRAME's PNG to
//                                                      standard output
//   read-and-encode-floor --mapped FRAME LANDSCAPE     the same, looking at
//                                                      LANDSCAPE's bytes through
//                                                      a mapping
//   read-and-encode-floor --alongside FRAME LANDSCAPE  the same, writing the PNG
//                                                      on a second thread while
//                                                      LANDSCAPE is read
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "headless/headless_run.hpp"
#include "picture/png_image.hpp"
#include "runtime/input_file.hpp"

namespace {

using keldoran::Palette;
using keldoran::Raster;

// The raster, then the palette, as they lie in memory.
struct KeptFrame {
  Raster pixels;
  Palette palette;
};

int fail(const std::string& what) {
  std::fprintf(stderr, "read-and-encode-floor: %s\n", what.c_str());
  return 1;
}

bool read_whole(int fd, char* into, std::size_t size) {
  while (size > 0) {
    const ssize_t count = read(fd, into, size);
    if (count <= 0) return false;
    into += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

int keep(const char* frame_name, const char* landscape) {
  const keldoran::LandscapeLocation location{keldoran::LandscapeLocation::Kind::path, landscape};
  const keldoran::HeadlessRun run = keldoran::run_headless(location, keldoran::Phase::caption);
  static KeptFrame frame;
  std::memcpy(frame.pixels.data(), static_cast<const Raster&>(run.pixels).data(), frame.pixels.size());
  frame.palette = run.palette;
  std::FILE* out = std::fopen(frame_name, "wb");
  if (out == nullptr || std::fwrite(&frame, sizeof frame, 1, out) != 1 || std::fclose(out) != 0) {
    return fail(std::string("cannot write ") + frame_name);
  }
  return 0;
}

// Every byte is looked at without a copy, as the loader's search for the
// end-of-text mark looks at them.
bool look_through_mapping(int file) {
  struct stat info {};
  if (fstat(file, &info) != 0) return false;
  if (info.st_size == 0) return true;
  const auto size = static_cast<std::size_t>(info.st_size);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
  if (mapped == MAP_FAILED) return false;
  const void* volatile mark = std::memchr(mapped, 0x1A, size);
  static_cast<void>(mark);
  return munmap(mapped, size) == 0;
}

enum class Way { read, mapped, alongside };

int encode(const char* frame_name) {
  static KeptFrame frame;
  const int kept = open(frame_name, O_RDONLY | O_CLOEXEC);
  if (kept < 0 || !read_whole(kept, reinterpret_cast<char*>(&frame), sizeof frame)) {
    return fail(std::string("cannot read ") + frame_name);
  }
  close(kept);
  std::string problem;
  const keldoran::PictureShape shape;
  if (!keldoran::write_indexed_png(stdout, keldoran::Frame{frame.pixels, frame.palette}, shape,
                                   keldoran::default_compression, problem)) {
    return fail(problem);
  }
  return std::fflush(stdout) == 0 ? 0 : fail("cannot write standard output");
}

int read_and_encode(const char* frame_name, const char* landscape, Way way) {
  static char buffer[keldoran::InputFile::buffer_size];
  const int file = open(landscape, O_RDONLY | O_CLOEXEC);
  if (file < 0) return fail(std::string("cannot open ") + landscape);
  int encoded = 0;
  std::thread encoder;
  if (way == Way::alongside) encoder = std::thread([&] { encoded = encode(frame_name); });
  if (way == Way::mapped) {
    if (!look_through_mapping(file)) return fail(std::string("cannot map ") + landscape);
  } else {
    while (read(file, buffer, sizeof buffer) > 0) {
    }
  }
  close(file);
  if (way != Way::alongside) return encode(frame_name);
  encoder.join();
  return encoded;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--keep") == 0) return keep(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--mapped") == 0) return read_and_encode(argv[2], argv[3], Way::mapped);
  if (argc == 4 && std::strcmp(argv[1], "--alongside") == 0) return read_and_encode(argv[2], argv[3], Way::alongside);
  if (argc == 3) return read_and_encode(argv[1], argv[2], Way::read);
  return fail("usage: read-and-encode-floor [--keep | --mapped | --alongside] FRAME LANDSCAPE");
}
