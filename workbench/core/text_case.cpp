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
  return a.size() == b.size() && LowerAscii(a, cp) == LowerAscii(b, cp);
}

}  // namespace mrv
