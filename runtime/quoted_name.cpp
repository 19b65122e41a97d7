/*
 * Turns a name's raw bytes into text for a message. quoted_name walks the name once, copying
 * well-formed UTF-8 characters whole and passing every other byte through append_escaped, and
 * notes on the way whether quotes are needed. They go around the result only at the end, once the
 * whole name has been seen.
 */
#include "runtime/quoted_name.hpp"

#include <cstdio>

namespace keldoran {

namespace {

bool plain(unsigned char byte) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return true;
  return std::string_view{"%+,-./:=@_^"}.find(static_cast<char>(byte)) != std::string_view::npos;
}

// The length of the well-formed UTF-8 character at the start of `text` that
// a terminal shows as a character; 0 for a byte that starts none, and for a
// C1 control (U+0080..U+009F), which a terminal obeys as it does ESC.
std::size_t shown_character(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || text.size() < length) return 0;
  // The shift keeps only the lead byte's payload bits. For E2 82 AC, length 3 leaves 2, and the
  // two continuation bytes make it 0x82, then 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, such as E0 80 AF for '/', values past Unicode's end, and surrogates.
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code <= 0x9F ? 0 : length;
}

const char* c_escape(unsigned char byte) {
  switch (byte) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: return nullptr;
  }
}

char quote_mark(Quotes quotes) { return quotes == Quotes::when_needed ? '\'' : '"'; }

void append_escaped(std::string& out, unsigned char byte, Quotes quotes) {
  const char quote = quote_mark(quotes);
  if (byte == '\\' || byte == static_cast<unsigned char>(quote)) {
    out += '\\';
    out += static_cast<char>(byte);
    return;
  }
  if (const char* escape = c_escape(byte); escape != nullptr && quotes == Quotes::when_needed) {
    out += escape;
  } else if (byte < 0x20 || byte >= 0x7f) {
    char octal[5];
    // Three digits every time, so a digit that follows in the name cannot be read as part of the
    // escape: byte 1 before '2' gives \0012.
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    out += octal;
  } else {
    out += static_cast<char>(byte);
  }
}

}  // namespace

std::string quoted_name(std::string_view name, Quotes quotes) {
  std::string out;
  bool needs_quotes = name.empty() || quotes == Quotes::double_always;
  for (std::size_t i = 0; i < name.size();) {
    auto byte = static_cast<unsigned char>(name[i]);
    // A malformed sequence gives 0 and is escaped one byte at a time; a shown character does not
    // by itself call for quotes.
    if (std::size_t length = byte >= 0x80 ? shown_character(name.substr(i)) : 0; length > 0) {
      out.append(name.substr(i, length));
      i += length;
      continue;
    }
    needs_quotes = needs_quotes || !plain(byte);
    append_escaped(out, byte, quotes);
    ++i;
  }
  if (!needs_quotes) return out;
  return quote_mark(quotes) + out + quote_mark(quotes);
}

}  // namespace keldoran
