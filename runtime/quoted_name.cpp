#include "runtime/quoted_name.hpp"

#include <cstdio>

namespace keldoran {

namespace {

bool plain(unsigned char byte) {
  if (byte >= 0x80) return true;  // part of a UTF-8 character
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return true;
  return std::string_view{"%+,-./:=@_^"}.find(static_cast<char>(byte)) != std::string_view::npos;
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

void append_escaped(std::string& out, unsigned char byte, Quotes quotes) {
  const char quote = quotes == Quotes::when_needed ? '\'' : '"';
  if (byte == '\\' || byte == static_cast<unsigned char>(quote)) {
    out += '\\';
    out += static_cast<char>(byte);
    return;
  }
  if (const char* escape = c_escape(byte); escape != nullptr && quotes == Quotes::when_needed) {
    out += escape;
  } else if (byte < 0x20 || byte == 0x7f) {
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    out += octal;
  } else {
    out += static_cast<char>(byte);
  }
}

}  // namespace

std::string quoted_name(std::string_view name, Quotes quotes) {
  if (quotes == Quotes::when_needed) {
    bool needs_quotes = name.empty();
    for (char c : name) needs_quotes = needs_quotes || !plain(static_cast<unsigned char>(c));
    if (!needs_quotes) return std::string{name};
  }
  const char quote = quotes == Quotes::when_needed ? '\'' : '"';
  std::string out(1, quote);
  for (char c : name) append_escaped(out, static_cast<unsigned char>(c), quotes);
  out += quote;
  return out;
}

}  // namespace keldoran
