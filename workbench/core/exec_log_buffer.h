#pragma once
// The text of the execution log, kept as code-page bytes in fixed-size chunks with an index of
// line starts, so a fast build's output costs one copy of its bytes per batch of lines (the
// text already held is never moved) and the view paints only the visible lines. The bytes are
// exactly what the log holds (CR LF line ends), which is what the viewer's export file must
// contain.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/control_sequences.h"

namespace mrv {

namespace detail {
/// Storage of `bytes` bytes for PodArray, grown to `grow_to` keeping the first `used` bytes:
/// the heap for small sizes, mapped pages (grown by remapping) for large ones.
void* GrowStorage(void* data, size_t used, size_t bytes, size_t grow_to);
void FreeStorage(void* data, size_t bytes);
}  // namespace detail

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

namespace detail {

/// A growing array of plain values whose large storage grows by remapping its pages, never by
/// a copy: a log of millions of lines never holds its index twice, not even for a moment.
template <typename T>
class PodArray {
 public:
  PodArray() = default;
  ~PodArray() { Release(); }
  PodArray(PodArray&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  PodArray& operator=(PodArray&& o) noexcept {
    if (this != &o) {
      Release();
      std::swap(data_, o.data_);
      std::swap(size_, o.size_);
      std::swap(capacity_, o.capacity_);
    }
    return *this;
  }
  void push_back(T v) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = v;
  }
  /// Appends n copies of v.
  void append(size_t n, T v) {
    if (size_ + n > capacity_) Grow(size_ + n);
    for (size_t i = 0; i < n; ++i) data_[size_ + i] = v;
    size_ += n;
  }
  void resize(size_t n, T v) {
    if (n > size_)
      append(n - size_, v);
    else
      size_ = n;
  }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return data_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  /// Empties the array and gives its storage back.
  void Release() {
    if (data_) FreeStorage(data_, capacity_ * sizeof(T));
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  void Grow(size_t need) {
    size_t capacity = std::max<size_t>({need, capacity_ * 2, 64});
    data_ = static_cast<T*>(
        GrowStorage(data_, size_ * sizeof(T), capacity_ * sizeof(T), capacity * sizeof(T)));
    capacity_ = capacity;
  }
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace detail

/// Append-only between clears. Lines end at CR LF, a lone CR or a lone LF; the text after the
/// last line end is the last line (possibly empty), as a multi-line edit box shows it. A line
/// with its line end always lies within one chunk; a line longer than a chunk gets a chunk of
/// its own. The index costs about a byte and a half per line; styles are kept per line as a
/// reference into a shared table of run patterns, and a line without style costs nothing.
class ExecLogBuffer {
 public:
  static constexpr size_t kDefaultChunkSize = size_t{2} << 20;

  /// chunk_size is the capacity of an ordinary chunk (small values let tests reach the chunk
  /// boundaries).
  explicit ExecLogBuffer(size_t chunk_size = kDefaultChunkSize);

  /// Replaces the whole text.
  void SetText(std::string_view text);
  /// Empties the log.
  void Clear() { SetText({}); }
  /// Appends bytes at the end of the text (a flushed line with its CR LF, or pasted text).
  void Append(std::string_view bytes) { Append(LogBatch{bytes, {}, {}}); }
  /// Appends the text of a batch with its styles and cut marks. Styles apply to the text of
  /// lines, never to their line ends; a run that goes over a line end is kept in pieces.
  void Append(const LogBatch& batch);

  /// Number of lines: line ends + 1.
  size_t LineCount() const { return line_count_; }
  /// Line i without its line end; valid until the next modification.
  std::string_view Line(size_t i) const;
  /// The first and last line of the output line that line i belongs to: a line that the
  /// 80-byte assembly cut goes on in the next one.
  std::pair<size_t, size_t> OutputLineSpan(size_t i) const;
  /// True when line i was cut by the 80-byte assembly and goes on in line i + 1.
  bool IsCut(size_t i) const { return i + 1 < line_count_ && (codes_[i] & kCutBit); }
  /// The styled runs that overlap [begin, end), cut to that range.
  std::vector<StyleRun> StylesIn(size_t begin, size_t end) const;
  /// True when some byte of [begin, end) has a style of its own.
  bool HasStyles(size_t begin, size_t end) const;
  /// Byte offset where line i starts.
  size_t LineStart(size_t i) const;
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
  /// Number of distinct run patterns kept for styled lines (for tests and figures).
  size_t StylePatternCount() const { return patterns_.size(); }

 private:
  /// Gives a chunk's memory back the way AllocateChunk took it.
  struct ChunkFree {
    size_t capacity;
    void operator()(char* data) const { FreeChunk(data, capacity); }
  };
  using ChunkData = std::unique_ptr<char, ChunkFree>;
  struct Chunk {
    ChunkData data;
    size_t offset = 0;  ///< text offset of data[0]
    size_t size = 0;
    size_t capacity = 0;
  };
  /// A styled run within one line: bytes [begin, end) of its text, a style of the table.
  struct LineRun {
    uint32_t begin, end, style;
  };
  static constexpr size_t kBlockLines = 16;
  static constexpr uint8_t kCutBit = 0x80;
  static constexpr uint8_t kLengthMask = 0x7F;

  static char* AllocateChunk(size_t capacity);
  static void FreeChunk(char* data, size_t capacity);
  void Reset();
  /// Indexes the complete lines of bytes (to be appended at size_) from byte from on.
  void IndexNew(std::string_view bytes, size_t from);
  void AddLine(size_t length);
  void SetLength(size_t line, size_t length);
  /// Length of complete line i with its line end.
  size_t LineLength(size_t i) const;
  void Store(std::string_view bytes);
  /// The largest line start s with lo < s <= hi, or 0 when there is none.
  size_t LastLineStartIn(size_t lo, size_t hi) const;
  const Chunk& ChunkOf(size_t pos) const;
  /// Adds batch's styles, whose offsets start at base, to the lines from the open line
  /// old_open on.
  void AddStyles(const LogBatch& batch, size_t base, size_t old_open);
  /// Stores the runs of complete line `line` (ascending, not empty).
  void SetLineRuns(size_t line, const std::vector<LineRun>& runs);
  uint32_t StyleId(const TextStyle& style);
  /// The runs of line i, appended to out; false when it has none.
  bool LineRuns(size_t i, std::vector<LineRun>* out) const;
  template <typename Visit>
  void VisitStyleRuns(size_t begin, size_t end, Visit visit) const;

  size_t chunk_size_;
  std::vector<Chunk> chunks_;  ///< never empty; consecutive in text offsets
  // The line index: for every complete line a length code (its length with the line end, 0
  // when longer than kLengthMask and kept in long_lines_) and the cut bit; the start of every
  // kBlockLines-th line.
  detail::PodArray<uint8_t> codes_;
  detail::PodArray<uint64_t> block_starts_;
  std::vector<std::pair<size_t, size_t>> long_lines_;  ///< (line, length), ascending
  size_t line_count_ = 1;
  size_t last_start_ = 0;  ///< start of the last line (no line end yet)
  // Styles: a table of styles, a table of run patterns (varint-coded gap, length, style id
  // per run), and for each block of lines with a styled line, varint references (pattern id
  // + 1, 0 for none) of its lines from the first on, as far as the last styled one.
  std::vector<TextStyle> styles_;
  std::unordered_map<uint64_t, uint32_t> style_ids_;
  struct PatternHash {
    using is_transparent = void;
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
  };
  std::unordered_map<std::string, uint32_t, PatternHash, std::equal_to<>> pattern_ids_;
  std::vector<const std::string*> patterns_;  ///< by id: the keys of pattern_ids_
  std::string pattern_key_;                   ///< the key being made (kept for its capacity)
  /// The last patterns and styles found (id UINT32_MAX: none), tried before the tables.
  std::array<uint32_t, 4> recent_patterns_{};
  size_t recent_pattern_next_ = 0;
  std::array<std::pair<uint64_t, uint32_t>, 4> recent_styles_{};
  size_t recent_style_next_ = 0;
  detail::PodArray<uint8_t> refs_;
  detail::PodArray<uint32_t> block_refs_;      ///< offset into refs_ + 1, 0: no styled line
  detail::PodArray<uint8_t> block_ref_count_;  ///< lines of the block with a reference
  std::vector<LineRun> open_runs_;             ///< runs of the last line, kept until it ends
  size_t last_run_end_ = 0;                    ///< end of the last run appended (text offset)
  size_t size_ = 0;
  uint64_t revision_ = 0;
};

/// Follows the lines of a log as they become complete (each once, in order) and hands on each
/// output line whole: in place when the 80-byte assembly did not cut it, else its pieces joined,
/// whole pieces kept while fewer than `limit` bytes are held.
class OutputLineJoiner {
 public:
  explicit OutputLineJoiner(size_t limit = SIZE_MAX) : limit_(limit) {}
  /// Forgets an output line still going on (the log was emptied).
  void Reset() {
    joined_.clear();
    first_ = kNone;
  }
  /// Lines [first, end) of log: on_line(first_line, last_line, text) for every output line that
  /// ends among them; text is valid during the call.
  template <typename OnLine>
  void Add(const ExecLogBuffer& log, size_t first, size_t end, OnLine&& on_line) {
    end = std::min(end, log.LineCount());
    for (size_t i = first; i < end; ++i) {
      const std::string_view piece = log.Line(i);
      const bool cut = log.IsCut(i);
      if (first_ == kNone && !cut) {
        on_line(i, i, piece);
        continue;
      }
      if (first_ == kNone) {
        first_ = i;
        joined_.clear();
      }
      if (joined_.size() < limit_) joined_ += piece;
      if (cut) continue;
      const size_t start = first_;
      first_ = kNone;
      on_line(start, i, std::string_view(joined_));
    }
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;
  size_t limit_;
  size_t first_ = kNone;  ///< first line of the output line going on
  std::string joined_;
};

}  // namespace mrv
