#include "core/exec_log_buffer.h"

#include <algorithm>

namespace mrv {

void ExecLogBuffer::SetText(std::string_view text) {
  text_.assign(text);
  starts_.assign(1, 0);
  IndexFrom(0);
  ++revision_;
}

void ExecLogBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  size_t from = text_.size();
  // A CR that ended the old text and an LF that starts the new one are one line end: drop the
  // line start that the lone CR made so that IndexFrom sees the pair.
  if (from > 0 && text_[from - 1] == '\r' && bytes.front() == '\n') {
    starts_.pop_back();
    from -= 1;
  }
  text_.append(bytes);
  IndexFrom(from);
  ++revision_;
}

void ExecLogBuffer::IndexFrom(size_t from) {
  const char* p = text_.data();
  size_t n = text_.size();
  for (size_t i = from; i < n; ++i) {
    char c = p[i];
    if (c == '\r') {
      if (i + 1 < n && p[i + 1] == '\n') ++i;
      starts_.push_back(i + 1);
    } else if (c == '\n') {
      starts_.push_back(i + 1);
    }
  }
}

std::string_view ExecLogBuffer::Line(size_t i) const {
  size_t begin = starts_[i];
  size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
  // Strip the line end (CR LF, CR or LF).
  if (end > begin && text_[end - 1] == '\n') --end;
  if (end > begin && text_[end - 1] == '\r') --end;
  return std::string_view(text_).substr(begin, end - begin);
}

size_t ExecLogBuffer::LineOfOffset(size_t pos) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
  return static_cast<size_t>(it - starts_.begin()) - 1;
}

}  // namespace mrv
