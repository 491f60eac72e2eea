#include "core/log_text.h"

#include <algorithm>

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
    const size_t a = std::max(begin, start), b = std::min(end, text_end);
    if (a < b) out.append(text.substr(a - start, b - a));
    // The line end, when the range holds it (from its first byte on).
    if (i + 1 < count && begin <= text_end && end > text_end && !log.IsCut(i)) out += '\n';
  }
  return out;
}

}  // namespace mrv
