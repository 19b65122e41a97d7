// Any bytes through the field reader: values within their limits, only the
// reader's own errors, and the same fields whether the bytes arrive whole or
// one at a time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/errors.hpp"
#include "viewer/field_reader.hpp"

namespace {

using namespace keldoran;

class OneByteSource final : public ByteSource {
 public:
  explicit OneByteSource(std::string_view bytes) : bytes_(bytes) {}

 private:
  std::span<const char> fetch() override {
    std::string_view next = bytes_.substr(0, 1);
    bytes_.remove_prefix(next.size());
    return {next.data(), next.size()};
  }
  std::string_view bytes_;
};

std::pair<std::vector<std::string>, int> read_all(ByteSource& source) {
  FieldReader reader(source);
  std::vector<std::string> fields;
  for (;;) {
    try {
      std::string_view value = reader.read_field();
      if (value.size() > FieldReader::max_unquoted_text) std::abort();
      fields.emplace_back(value);
    } catch (const RunTimeError& error) {
      if (error.number != error::input_past_end && error.number != error::illegal_function_call) std::abort();
      return {fields, error.number};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoryByteSource whole(bytes);
  OneByteSource pieces(bytes);
  if (read_all(whole) != read_all(pieces)) std::abort();
  return 0;
}
