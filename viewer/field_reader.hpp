#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "viewer/byte_source.hpp"

namespace keldoran {

// Delivers the text fields of a landscape file one at a time, by the exact
// rules the landscape files were written for.
class FieldReader {
 public:
  // Longest collected text, before trimming: one less for a quoted field.
  static constexpr std::size_t max_unquoted_text = 32766;
  static constexpr std::size_t max_quoted_text = 32765;

  explicit FieldReader(ByteSource& source);

  // The next field's value. Error 62 when no field is left, 5 when its text
  // is too long. The view is valid until the next call.
  std::string_view read_field();

 private:
  void collect(int byte, std::size_t limit);
  void collect_run(bool quoted, std::size_t limit);
  void after_closing_quote();
  void after_carriage_return();
  std::string_view unquoted_value() const;

  ByteSource& source_;
  std::string text_;
};

}  // namespace keldoran
