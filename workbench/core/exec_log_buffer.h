#pragma once
// The text of the execution log, kept as code-page bytes in one growing buffer with an index
// of line starts, so a fast build's output costs one append per batch of lines and the view
// paints only the visible lines. The bytes are exactly what the log holds (CR LF line ends),
// which is what the viewer's export file must contain.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mrv {

/// Append-only between clears. Lines end at CR LF, a lone CR or a lone LF; the text after the
/// last line end is the last line (possibly empty), as a multi-line edit box shows it.
class ExecLogBuffer {
 public:
  ExecLogBuffer() { starts_.push_back(0); }

  /// Replaces the whole text.
  void SetText(std::string_view text);
  /// Empties the log.
  void Clear() { SetText({}); }
  /// Appends bytes at the end of the text (a flushed line with its CR LF, or pasted text).
  void Append(std::string_view bytes);

  /// Number of display lines: line ends + 1.
  size_t LineCount() const { return starts_.size(); }
  /// Line i without its line end.
  std::string_view Line(size_t i) const;
  /// Byte offset where line i starts.
  size_t LineStart(size_t i) const { return starts_[i]; }
  /// The line that holds byte offset pos (pos may equal the text size).
  size_t LineOfOffset(size_t pos) const;
  /// The whole text, bytes exactly as appended.
  const std::string& Text() const { return text_; }
  size_t ByteSize() const { return text_.size(); }
  /// Changes with every modification; lets a view tell whether to repaint.
  uint64_t Revision() const { return revision_; }

 private:
  void IndexFrom(size_t from);
  std::string text_;
  std::vector<size_t> starts_;  ///< start offset of every line; starts_[0] == 0
  uint64_t revision_ = 0;
};

}  // namespace mrv
