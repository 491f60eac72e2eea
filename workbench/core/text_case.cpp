/*
 * Changes or compares the case of ASCII letters by stepping through the text in whole characters,
 * as the code page measures them, and touching only those one byte long.
 */
#include "core/text_case.h"

namespace mrv {

namespace {

template <typename Map>
std::string MapLetters(std::string_view s, const CodePage& cp, Map map) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    size_t n = cp.CharLength(s, i);
    if (n == 1) out[i] = map(out[i]);
    i += n;
  }
  return out;
}

}  // namespace

std::string UpperAscii(std::string_view s, const CodePage& cp) {
  return MapLetters(
      s, cp, [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
}

std::string LowerAscii(std::string_view s, const CodePage& cp) {
  return MapLetters(
      s, cp, [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

bool SameText(std::string_view a, std::string_view b, const CodePage& cp) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size();) {
    size_t n = cp.CharLength(a, i);
    // Lengths are measured in a alone: the sizes are equal and all before i has matched, so b
    // stays in step and i + n is within it too.
    if (n == 1) {
      if (lower(a[i]) != lower(b[i])) return false;
    } else if (a.compare(i, n, b, i, n) != 0) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace mrv
