/*
 * Turns a byte range of the log buffer back into the text that the build wrote, and that text into
 * UTF-8. WrittenUtf8 builds on WrittenText and goes round the converter when the page is UTF-8 and
 * IsValidUtf8 accepts the joined bytes.
 */
#include "core/log_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mrv {

std::string WrittenText(const ExecLogBuffer& log, size_t begin, size_t end) {
  std::string out;
  end = std::min(end, log.ByteSize());
  if (begin >= end) return out;
  out.reserve(end - begin);
  const size_t count = log.LineCount();
  for (size_t i = log.LineOfOffset(begin); i < count && log.LineStart(i) < end; ++i) {
    const size_t start = log.LineStart(i);
    const std::string_view text = log.Line(i);
    const size_t text_end = start + text.size();
    // The part of this line's text that the range covers; a is not below b when the range starts
    // in the line end.
    const size_t a = std::max(begin, start), b = std::min(end, text_end);
    if (a < b) out.append(text.substr(a - start, b - a));
    // The line end, when the range holds it (from its first byte on).
    if (i + 1 < count && begin <= text_end && end > text_end && !log.IsCut(i)) out += '\n';
  }
  return out;
}

std::string WrittenUtf8(const ExecLogBuffer& log, size_t begin, size_t end, const CodePage& cp) {
  std::string text = WrittenText(log, begin, end);
  if (cp.kind() == CodePageKind::Utf8 && IsValidUtf8(text)) return text;
  return cp.ToUtf8(text);
}

bool IsValidUtf8(std::string_view s) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      // One set top bit among the eight bytes ends the run, and the bytes are then judged singly.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      // After E0 a second byte below A0 would be overlong, as after F0 one below 90; ED stops at
      // 9F to keep out surrogates, F4 at 8F to stay within U+10FFFF.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    const unsigned char second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

}  // namespace mrv
