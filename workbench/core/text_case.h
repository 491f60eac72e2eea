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

}  // namespace mrv
