#pragma once
// Case rules for names (sections, keys, variables, option letters): only the single-byte letters
// "a" to "z" and "A" to "Z" change case, and never a byte inside a multibyte character (a
// Shift-JIS trail byte may equal an ASCII letter).

#include <string>
#include <string_view>

#include "core/codepage.h"

namespace mrv {

/// s with every single-byte letter a-z made A-Z; bytes of multibyte characters unchanged.
std::string UpperAscii(std::string_view s, const CodePage& cp = CodePage::Current());
/// s with every single-byte letter A-Z made a-z; bytes of multibyte characters unchanged.
std::string LowerAscii(std::string_view s, const CodePage& cp = CodePage::Current());
/// True when a and b are equal but for the case of single-byte letters.
bool SameText(std::string_view a, std::string_view b, const CodePage& cp = CodePage::Current());

/// s without its leading and trailing bytes of code 0 to 32 (blanks and control characters),
/// the trimming of catalogue lines, environment entries and log lines. No multibyte character
/// has such a byte, so none is cut.
inline std::string_view TrimControls(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

}  // namespace mrv
