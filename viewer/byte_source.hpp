#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "runtime/input_file.hpp"

namespace keldoran {

// The landscape's bytes, forward only, up to the end of the file or the
// first 1Ah byte, whichever comes first; the end is found again on every
// later read. One byte of look-back: the byte just taken can be left unread.
class ByteSource {
 public:
  static constexpr int end = -1;
  static constexpr char end_of_text_mark = '\x1A';

  virtual ~ByteSource() = default;

  int next() {
    if (position_ == limit_) return refill();
    return static_cast<unsigned char>(*position_++);
  }
  // Leaves the byte just taken for the next read. Not after the end.
  void unread() { --position_; }

  // The bytes already buffered after the one just taken, for callers that
  // take runs of bytes at once; valid until the next call.
  std::string_view buffered() const { return {position_, static_cast<std::size_t>(limit_ - position_)}; }
  void skip(std::size_t count) { position_ += count; }
  // Passes over the run of `byte` that follows, as far as it is buffered.
  void skip_run_of(char byte);

 protected:
  // The next chunk of the input; empty at its end.
  virtual std::span<const char> fetch() = 0;

 private:
  int refill();

  const char* position_ = nullptr;
  const char* limit_ = nullptr;
  bool finished_ = false;
};

// Reads the landscape file through its buffer. `before_blocking_read` runs
// whenever the next read would wait for bytes, as from a slow pipe, and
// again after a signal cuts a wait short; it may throw to abandon the read.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(InputFile& file, std::function<void()> before_blocking_read)
      : file_(file), before_blocking_read_(std::move(before_blocking_read)) {}

 private:
  std::span<const char> fetch() override;
  InputFile& file_;
  std::function<void()> before_blocking_read_;
};

// Bytes already in memory, for the tools and the tests.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}

 private:
  std::span<const char> fetch() override;
  std::string_view bytes_;
  bool fetched_ = false;
};

}  // namespace keldoran
