/*
 * Checks the whole name first and hands it back untouched when no byte needs care; otherwise, or
 * when it is empty, builds a quoted copy byte by byte.
 */
#include "cli/quoted_name.hpp"

#include <cstdio>

namespace keldoran {

namespace {

bool plain(unsigned char byte) {
  if (byte >= 0x80) return true;  // part of a UTF-8 character
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) return true;
  // A space or a shell character such as * or $ is not in this list, so one of them is enough to
  // have the whole name quoted.
  return std::string_view{"%+,-./:=@_^"}.find(static_cast<char>(byte)) != std::string_view::npos;
}

void append_escaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    case '\\': out += "\\\\"; return;
    case '\'': out += "\\'"; return;
    default: break;
  }
  // Control bytes without a letter of their own become three octal digits: ESC, 27, is written
  // \033. The buffer holds just the backslash, the digits and the final null.
  if (byte < 0x20 || byte == 0x7f) {
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    out += octal;
  } else {
    out += static_cast<char>(byte);
  }
}

}  // namespace

std::string quoted_name(std::string_view name) {
  bool needs_quotes = name.empty();
  for (char c : name) needs_quotes = needs_quotes || !plain(static_cast<unsigned char>(c));
  if (!needs_quotes) return std::string{name};
  std::string out = "'";
  for (char c : name) append_escaped(out, static_cast<unsigned char>(c));
  out += '\'';
  return out;
}

}  // namespace keldoran
