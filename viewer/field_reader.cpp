#include "viewer/field_reader.hpp"

#include "runtime/errors.hpp"

namespace keldoran {

namespace {

constexpr int space = ' ';
constexpr int tab = '\t';
constexpr int comma = ',';
constexpr int carriage_return = '\r';
constexpr int line_feed = '\n';
constexpr int double_quote = '"';
constexpr int nul = '\0';
constexpr int end = ByteSource::end;

}  // namespace

FieldReader::FieldReader(ByteSource& source) : source_(source) { text_.reserve(max_unquoted_text); }

void FieldReader::collect(int byte, std::size_t limit) {
  if (text_.size() == limit) raise_error(error::illegal_function_call);
  text_.push_back(static_cast<char>(byte));
}

std::string_view FieldReader::read_field() {
  text_.clear();
  int byte = source_.next();
  while (byte == space) byte = source_.next();
  if (byte == end) raise_error(error::input_past_end);

  const bool quoted = byte == double_quote;
  const std::size_t limit = quoted ? max_quoted_text : max_unquoted_text;
  if (quoted) byte = source_.next();

  while (byte != end) {
    if (!quoted) {
      if (byte == carriage_return) {
        after_carriage_return();
        break;
      }
      if (byte == line_feed) {
        // An LF never ends an unquoted field: it goes, with the LFs after it
        // and one CR right behind them, and what follows is looked at afresh.
        do byte = source_.next();
        while (byte == line_feed);
        if (byte == carriage_return) byte = source_.next();
        continue;
      }
      if (byte == comma) break;
    } else if (byte == double_quote) {
      after_closing_quote();
      break;
    }
    if (byte != nul) collect(byte, limit);
    byte = source_.next();
  }
  return quoted ? std::string_view{text_} : unquoted_value();
}

void FieldReader::after_closing_quote() {
  int byte = source_.next();
  while (byte == space) byte = source_.next();
  if (byte == carriage_return) {
    after_carriage_return();
  } else if (byte != comma && byte != end) {
    source_.unread();
  }
}

void FieldReader::after_carriage_return() {
  int byte = source_.next();
  if (byte != line_feed && byte != end) source_.unread();
}

// Leading spaces and tabs go, then trailing spaces only. A double quote
// that still leads the value quotes it up to the next one.
std::string_view FieldReader::unquoted_value() const {
  std::string_view value = text_;
  std::size_t first = value.find_first_not_of(" \t");
  value.remove_prefix(first == std::string_view::npos ? value.size() : first);
  std::size_t last = value.find_last_not_of(' ');
  value = value.substr(0, last == std::string_view::npos ? 0 : last + 1);
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    value = value.substr(0, value.find('"'));
  }
  return value;
}

}  // namespace keldoran
