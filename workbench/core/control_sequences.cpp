#include "core/control_sequences.h"

namespace mrv {

std::string StripControlSequences(std::string_view text) {
  constexpr char kEsc = 0x1B;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (text[i] != kEsc) {
      out.push_back(text[i++]);
      continue;
    }
    if (i + 1 >= n) break;  // a lone ESC at the end
    const char kind = text[i + 1];
    if (kind == '[') {
      // CSI: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, then the final byte.
      size_t j = i + 2;
      while (j < n && static_cast<unsigned char>(text[j]) >= 0x20 &&
             static_cast<unsigned char>(text[j]) <= 0x3F)
        ++j;
      if (j < n && static_cast<unsigned char>(text[j]) >= 0x40 &&
          static_cast<unsigned char>(text[j]) <= 0x7E)
        ++j;
      i = j;
    } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
      // String sequences end at BEL or at ST (ESC "\").
      size_t j = i + 2;
      while (j < n && text[j] != '\a' && !(text[j] == kEsc && j + 1 < n && text[j + 1] == '\\'))
        ++j;
      if (j < n) j += text[j] == '\a' ? 1 : 2;
      i = j;
    } else {
      // ESC with intermediates (0x20-0x2F), then one final byte.
      size_t j = i + 1;
      while (j < n && static_cast<unsigned char>(text[j]) >= 0x20 &&
             static_cast<unsigned char>(text[j]) <= 0x2F)
        ++j;
      i = j < n ? j + 1 : j;
    }
  }
  return out;
}

}  // namespace mrv
