#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace keldoran {

// A picture's path as messages name it: "-" is standard input.
std::string picture_name(const std::string& path);

// A picture file read through its descriptor with a buffer of our own, so
// that its first bytes can be looked at before a reader takes it, whether
// it is a file or a pipe.
class ByteSource {
 public:
  // Opens `path`, or takes standard input for "-". Refuses a folder or a
  // file that cannot be opened, naming it.
  explicit ByteSource(const std::string& path);
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // The name as messages show it.
  const std::string& name() const { return name_; }

  // A descriptor of its own at the file's start, for readers that seek: the
  // file itself, or for a pipe a nameless temporary copy of what is left.
  int reopenable_descriptor();
  // Up to `count` bytes from the current place, left there to be read.
  std::string peek(std::size_t count);
  // Up to `count` bytes; fewer only at the end of the file.
  std::size_t read(void* into, std::size_t count);
  // Exactly `count` bytes, or refuses the picture as cut short.
  void read_exactly(void* into, std::size_t count, const char* what);
  // -1 at the end of the file.
  int read_byte();

 private:
  bool fill();

  std::string name_;
  int fd_ = -1;
  bool seekable_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
};

}  // namespace keldoran
