// Option formatting: never crashes or throws anything but MrvError, copies a text without "%"
// unchanged, and a text whose percent signs are doubled formats back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/codepage.h"
#include "core/mrv_error.h"
#include "core/option_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<mrv::FormatValue> values = {27, "\"a b.c\"", -1, "x"};
  try {
    std::string out = mrv::FormatOption(text, values);
    if (text.find('%') == std::string::npos && out != text) std::abort();
    // Four values, widths of at most 4 digits: the output stays small.
    if (out.size() > text.size() + 4 * 10000 + 64) std::abort();
  } catch (const mrv::MrvError&) {
  }
  // Percent signs of their own doubled (one inside a multibyte character is no conversion).
  const mrv::CodePage& cp = mrv::CodePage::Current();
  std::string escaped;
  for (size_t i = 0; i < text.size();) {
    size_t len = std::max<size_t>(1, cp.CharLength(text, i));
    if (len == 1 && text[i] == '%') escaped += '%';
    escaped.append(text, i, len);
    i += len;
  }
  if (mrv::FormatOption(escaped, {}) != text) std::abort();
  return 0;
}
