#pragma once
// The text of the execution log, kept as code-page bytes in fixed-size chunks with an index of
// line starts, so a fast build's output costs one copy of its bytes per batch of lines (the
// text already held is never moved) and the view paints only the visible lines. The bytes are
// exactly what the log holds (CR LF line ends), which is what the viewer's export file must
// contain.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/control_sequences.h"

namespace mrv {

/// A style of the bytes [begin, end) of a text.
struct StyleRun {
  size_t begin = 0;
  size_t end = 0;
  TextStyle style;
  bool operator==(const StyleRun&) const = default;
};

/// Lines for the log with what the text alone does not say: offsets are into text.
struct LogBatch {
  std::string_view text;
  /// Styled runs, in order, not overlapping, none of the plain style.
  std::span<const StyleRun> styles;
  /// Starts of the lines that the 80-byte assembly cut: each goes on in the next line.
  std::span<const size_t> cuts;
};

/// Append-only between clears. Lines end at CR LF, a lone CR or a lone LF; the text after the
/// last line end is the last line (possibly empty), as a multi-line edit box shows it. A line
/// with its line end always lies within one chunk; a line longer than a chunk gets a chunk of
/// its own.
class ExecLogBuffer {
 public:
  static constexpr size_t kDefaultChunkSize = size_t{1} << 20;

  /// chunk_size is the capacity of an ordinary chunk (small values let tests reach the chunk
  /// boundaries).
  explicit ExecLogBuffer(size_t chunk_size = kDefaultChunkSize);

  /// Replaces the whole text.
  void SetText(std::string_view text);
  /// Empties the log.
  void Clear() { SetText({}); }
  /// Appends bytes at the end of the text (a flushed line with its CR LF, or pasted text).
  void Append(std::string_view bytes) { Append(LogBatch{bytes, {}, {}}); }
  /// Appends the text of a batch with its styles and cut marks.
  void Append(const LogBatch& batch);

  /// Number of lines: line ends + 1.
  size_t LineCount() const { return starts_.size(); }
  /// Line i without its line end; valid until the next modification.
  std::string_view Line(size_t i) const;
  /// The first and last line of the output line that line i belongs to: a line that the
  /// 80-byte assembly cut goes on in the next one.
  std::pair<size_t, size_t> OutputLineSpan(size_t i) const;
  /// True when line i was cut by the 80-byte assembly and goes on in line i + 1.
  bool IsCut(size_t i) const;
  /// The styled runs that overlap [begin, end), cut to that range.
  std::vector<StyleRun> StylesIn(size_t begin, size_t end) const;
  /// True when some byte of [begin, end) has a style of its own.
  bool HasStyles(size_t begin, size_t end) const;
  /// Byte offset where line i starts.
  size_t LineStart(size_t i) const { return starts_[i]; }
  /// The line that holds byte offset pos (pos may equal the text size).
  size_t LineOfOffset(size_t pos) const;
  /// The whole text, bytes exactly as appended (assembled: a copy of the whole log).
  std::string Text() const { return Bytes(0, size_); }
  /// The bytes [begin, end) of the text.
  std::string Bytes(size_t begin, size_t end) const;
  /// The text as consecutive pieces whose concatenation is Text(), without copying; valid until
  /// the next modification.
  std::vector<std::string_view> Pieces() const;
  size_t ByteSize() const { return size_; }
  /// Changes with every modification; lets a view tell whether to repaint.
  uint64_t Revision() const { return revision_; }
  /// Number of chunks in use (for tests and figures).
  size_t ChunkCount() const { return chunks_.size(); }

 private:
  struct Chunk {
    std::unique_ptr<char[]> data;
    size_t offset = 0;  ///< text offset of data[0]
    size_t size = 0;
    size_t capacity = 0;
  };
  void IndexNew(std::string_view bytes, size_t from_byte);
  void Store(std::string_view bytes);
  /// The largest line start s with lo < s <= hi, or 0 when there is none.
  size_t LastLineStartIn(size_t lo, size_t hi) const;
  const Chunk& ChunkOf(size_t pos) const;

  size_t chunk_size_;
  std::vector<Chunk> chunks_;     ///< never empty; consecutive in text offsets
  std::deque<size_t> starts_;     ///< start offset of every line; starts_[0] == 0
  std::deque<StyleRun> styles_;   ///< in text offsets, in order, not overlapping
  std::deque<size_t> cut_lines_;  ///< lines that go on in the next one, ascending
  size_t size_ = 0;
  uint64_t revision_ = 0;
};

}  // namespace mrv
