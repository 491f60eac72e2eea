/*
 * Converts text to and from desktop-entry string values and builds the quoted Exec command line
 * for a program path. DesktopExecCommand checks the path with IsUtf8 and escapes it for the
 * quotes; EscapeDesktopString is a second, separate layer that doubles the backslashes this
 * produced, so it has to come after.
 */
#include "core/desktop_entry.h"

namespace mrv {

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    // Bounds for the second byte. They are narrowed for four lead bytes: E0 80 would be overlong,
    // ED A0 a surrogate, F0 80 overlong and F4 90 above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80)
      len = 1;
    else if (c >= 0xC2 && c <= 0xDF)
      len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

std::string EscapeDesktopString(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string UnescapeDesktopString(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[i + 1]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        // Only the backslash is written and i stays on it, so the next turn copies the character
        // after it: "\x" remains "\x".
        out += value[i];
        continue;
    }
    ++i;
  }
  return out;
}

std::optional<std::string> DesktopExecCommand(std::string_view program) {
  if (program.empty() || !IsUtf8(program)) return std::nullopt;
  std::string out = "\"";
  for (char c : program) {
    // A "%" would be written "%%", but the desktop's common launcher checks the program
    // named before it expands field codes, finds no such file and drops the whole entry.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '%') return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += "\" %f";
  return out;
}

}  // namespace mrv
