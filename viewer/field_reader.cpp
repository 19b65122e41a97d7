#include "viewer/field_reader.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "runtime/errors.hpp"

namespace keldoran {

namespace {

constexpr int space = ' ';
constexpr int comma = ',';
constexpr int carriage_return = '\r';
constexpr int line_feed = '\n';
constexpr int double_quote = '"';
constexpr int nul = '\0';
constexpr int end = ByteSource::end;

// Bytes that are simply appended: everything but the bytes with a rule.
constexpr auto plain_bytes(bool quoted) {
  std::array<bool, 256> plain{};
  plain.fill(true);
  plain[nul] = false;
  if (quoted) {
    plain[double_quote] = false;
  } else {
    plain[carriage_return] = plain[line_feed] = plain[comma] = false;
  }
  return plain;
}
constexpr std::array<bool, 256> plain_unquoted = plain_bytes(false);
constexpr std::array<bool, 256> plain_quoted = plain_bytes(true);

// Every byte with a rule lies below these, so eight bytes that all lie at or
// above it are plain; digits and letters do.
constexpr unsigned char first_plain_unquoted = ',' + 1;
constexpr unsigned char first_plain_quoted = '"' + 1;

// Whether any of the eight bytes lies below `bound` (bytes of 80h and above
// never count). It may also flag a byte that does not, which only sends the
// caller to the exact test.
bool may_hold_byte_below(std::uint64_t word, unsigned char bound) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  return ((word - ones * bound) & ~word & highs) != 0;
}

}  // namespace

FieldReader::FieldReader(ByteSource& source) : source_(source) { text_.reserve(max_unquoted_text); }

void FieldReader::collect(int byte, std::size_t limit) {
  if (text_.size() == limit) raise_error(error::illegal_function_call);
  text_.push_back(static_cast<char>(byte));
}

// Appends the plain bytes that follow straight from the buffer, as one
// append; the same as taking them one by one.
void FieldReader::collect_run(bool quoted, std::size_t limit) {
  const std::array<bool, 256>& plain = quoted ? plain_quoted : plain_unquoted;
  const unsigned char bound = quoted ? first_plain_quoted : first_plain_unquoted;
  std::string_view ahead = source_.buffered();
  std::size_t run = 0;
  for (std::uint64_t word; run + sizeof word <= ahead.size(); run += sizeof word) {
    std::memcpy(&word, ahead.data() + run, sizeof word);
    if (may_hold_byte_below(word, bound)) break;
  }
  while (run < ahead.size() && plain[static_cast<unsigned char>(ahead[run])]) ++run;
  std::size_t room = limit - text_.size();
  std::size_t taken = run < room ? run : room;
  text_.append(ahead.data(), taken);
  source_.skip(taken);
  if (taken < run) raise_error(error::illegal_function_call);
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
        do {
          source_.skip_run_of('\n');
          byte = source_.next();
        } while (byte == line_feed);
        if (byte == carriage_return) byte = source_.next();
        continue;
      }
      if (byte == comma) break;
    } else if (byte == double_quote) {
      after_closing_quote();
      break;
    }
    if (byte == nul) {
      source_.skip_run_of('\0');
    } else {
      collect(byte, limit);
      collect_run(quoted, limit);
    }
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
