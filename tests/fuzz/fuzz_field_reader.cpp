// Any bytes through the field reader: values within their limits, only the
// reader's own errors, and the same fields whether the bytes arrive whole or
// in pieces of any size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "runtime/errors.hpp"
#include "tests/fuzz/chunked_source.hpp"
#include "viewer/field_reader.hpp"

namespace {

using namespace keldoran;

// The next field, or the error that ended the fields.
struct Step {
  std::optional<std::string_view> value;
  int error = 0;
  bool operator==(const Step&) const = default;
};

Step next_step(FieldReader& reader) {
  try {
    std::string_view value = reader.read_field();
    if (value.size() > FieldReader::max_unquoted_text) std::abort();
    return {value, 0};
  } catch (const RunTimeError& error) {
    if (error.number != error::input_past_end && error.number != error::illegal_function_call) std::abort();
    return {std::nullopt, error.number};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoryByteSource whole(bytes);
  ChunkedByteSource pieces(bytes);
  FieldReader from_whole(whole);
  FieldReader from_pieces(pieces);
  // In step, so each pair of views is compared while both are valid.
  for (;;) {
    Step a = next_step(from_whole);
    if (next_step(from_pieces) != a) std::abort();
    if (!a.value) return 0;
  }
}
