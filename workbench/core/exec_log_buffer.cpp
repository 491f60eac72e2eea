#include "core/exec_log_buffer.h"

#include <algorithm>
#include <cstring>

namespace mrv {

ExecLogBuffer::ExecLogBuffer(size_t chunk_size) : chunk_size_(std::max<size_t>(1, chunk_size)) {
  chunks_.emplace_back();
  starts_.push_back(0);
}

void ExecLogBuffer::SetText(std::string_view text) {
  chunks_.clear();
  chunks_.emplace_back();
  starts_.clear();
  starts_.push_back(0);
  styles_.clear();
  cut_lines_.clear();
  size_ = 0;
  Append(text);
  ++revision_;
}

void ExecLogBuffer::Append(const LogBatch& batch) {
  const std::string_view bytes = batch.text;
  if (bytes.empty()) return;
  size_t from = 0;
  // A CR that ended the old text and an LF that starts the new one are one line end: the line
  // start that the lone CR made goes, and the LF ends the line.
  if (size_ > 0 && bytes.front() == '\n') {
    const Chunk& last = ChunkOf(size_ - 1);
    if (last.data[size_ - 1 - last.offset] == '\r') {
      starts_.back() = size_ + 1;
      from = 1;
    }
  }
  IndexNew(bytes, from);
  Store(bytes);
  const size_t base = size_;
  size_ += bytes.size();
  for (const StyleRun& run : batch.styles) {
    StyleRun r{base + std::min(run.begin, bytes.size()), base + std::min(run.end, bytes.size()),
               run.style};
    if (r.begin >= r.end || r.style.IsPlain()) continue;
    if (!styles_.empty() && styles_.back().end > r.begin) continue;  // out of order: dropped
    if (!styles_.empty() && styles_.back().end == r.begin && styles_.back().style == r.style)
      styles_.back().end = r.end;
    else
      styles_.push_back(r);
  }
  // Cuts come in text order: one search for the first, then a walk over the new lines.
  size_t line = batch.cuts.empty() ? 0 : LineOfOffset(base);
  for (size_t cut : batch.cuts) {
    if (cut >= bytes.size()) continue;
    while (line + 1 < starts_.size() && starts_[line + 1] <= base + cut) ++line;
    if (line + 1 < starts_.size() && (cut_lines_.empty() || cut_lines_.back() < line))
      cut_lines_.push_back(line);
  }
  ++revision_;
}

bool ExecLogBuffer::IsCut(size_t i) const {
  return std::binary_search(cut_lines_.begin(), cut_lines_.end(), i);
}

std::pair<size_t, size_t> ExecLogBuffer::OutputLineSpan(size_t i) const {
  if (i >= starts_.size()) return {i, i};
  size_t first = i, last = i;
  while (first > 0 && IsCut(first - 1)) --first;
  while (IsCut(last)) ++last;
  return {first, last};
}

std::vector<StyleRun> ExecLogBuffer::StylesIn(size_t begin, size_t end) const {
  std::vector<StyleRun> out;
  auto it = std::upper_bound(styles_.begin(), styles_.end(), begin,
                             [](size_t pos, const StyleRun& r) { return pos < r.end; });
  for (; it != styles_.end() && it->begin < end; ++it)
    out.push_back({std::max(it->begin, begin), std::min(it->end, end), it->style});
  return out;
}

bool ExecLogBuffer::HasStyles(size_t begin, size_t end) const {
  auto it = std::upper_bound(styles_.begin(), styles_.end(), begin,
                             [](size_t pos, const StyleRun& r) { return pos < r.end; });
  return it != styles_.end() && it->begin < end;
}

void ExecLogBuffer::IndexNew(std::string_view bytes, size_t from) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  for (size_t i = from; i < n; ++i) {
    char c = p[i];
    if (c == '\r') {
      if (i + 1 < n && p[i + 1] == '\n') ++i;
      starts_.push_back(size_ + i + 1);
    } else if (c == '\n') {
      starts_.push_back(size_ + i + 1);
    }
  }
}

size_t ExecLogBuffer::LastLineStartIn(size_t lo, size_t hi) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), hi);
  if (it == starts_.begin()) return 0;
  --it;
  return *it > lo ? *it : 0;
}

// Copies bytes (already indexed in starts_) to the end of the text. A chunk is cut only at a
// line start that lies before the end of the new text, so a CR waiting for its LF never ends a
// chunk and every line with its line end stays in one chunk.
void ExecLogBuffer::Store(std::string_view bytes) {
  size_t pos = 0;
  const size_t n = bytes.size();
  const size_t new_end = size_ + n;
  while (pos < n) {
    Chunk& c = chunks_.back();
    const size_t end = c.offset + c.size;
    if (n - pos <= c.capacity - c.size) {
      std::memcpy(c.data.get() + c.size, bytes.data() + pos, n - pos);
      c.size += n - pos;
      return;
    }
    const size_t limit = c.offset + c.capacity;
    const size_t cut = LastLineStartIn(c.offset, limit);
    if (cut == 0) {
      // The chunk holds one unfinished line that does not fit: grow it (only that line is
      // copied), enough for the line up to its end, and by half at least so a long line built
      // from many appends is copied a bounded number of times.
      auto next = std::upper_bound(starts_.begin(), starts_.end(), limit);
      size_t line_end = next != starts_.end() && *next < new_end ? *next : new_end;
      size_t capacity = std::max({line_end - c.offset, c.capacity + c.capacity / 2, chunk_size_});
      std::unique_ptr<char[]> grown(new char[capacity]);
      if (c.size > 0) std::memcpy(grown.get(), c.data.get(), c.size);
      c.data = std::move(grown);
      c.capacity = capacity;
      continue;
    }
    Chunk fresh;
    fresh.offset = cut;
    if (cut <= end) {
      // The unfinished last line moves to a fresh chunk.
      size_t tail = end - cut;
      fresh.capacity = std::max(chunk_size_, tail);
      fresh.data.reset(new char[fresh.capacity]);
      if (tail > 0) std::memcpy(fresh.data.get(), c.data.get() + (cut - c.offset), tail);
      fresh.size = tail;
      c.size = cut - c.offset;
    } else {
      // Whole lines up to the cut fill this chunk; the next line starts a fresh one.
      size_t k = cut - end;
      std::memcpy(c.data.get() + c.size, bytes.data() + pos, k);
      c.size += k;
      pos += k;
      fresh.capacity = chunk_size_;
      fresh.data.reset(new char[fresh.capacity]);
    }
    chunks_.push_back(std::move(fresh));
  }
}

const ExecLogBuffer::Chunk& ExecLogBuffer::ChunkOf(size_t pos) const {
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), pos,
                             [](size_t p, const Chunk& c) { return p < c.offset; });
  return *(it - 1);
}

std::string_view ExecLogBuffer::Line(size_t i) const {
  size_t begin = starts_[i];
  size_t end = i + 1 < starts_.size() ? starts_[i + 1] : size_;
  if (begin == end) return {};
  const Chunk& c = ChunkOf(begin);
  std::string_view line(c.data.get() + (begin - c.offset), end - begin);
  // Strip the line end (CR LF, CR or LF).
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

size_t ExecLogBuffer::LineOfOffset(size_t pos) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
  return static_cast<size_t>(it - starts_.begin()) - 1;
}

std::string ExecLogBuffer::Bytes(size_t begin, size_t end) const {
  end = std::min(end, size_);
  std::string out;
  if (begin >= end) return out;
  out.reserve(end - begin);
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), begin,
                             [](size_t p, const Chunk& c) { return p < c.offset; }) -
            1;
  for (; it != chunks_.end() && it->offset < end; ++it) {
    size_t a = std::max(begin, it->offset);
    size_t b = std::min(end, it->offset + it->size);
    if (a < b) out.append(it->data.get() + (a - it->offset), b - a);
  }
  return out;
}

std::vector<std::string_view> ExecLogBuffer::Pieces() const {
  std::vector<std::string_view> out;
  out.reserve(chunks_.size());
  for (const Chunk& c : chunks_) {
    if (c.size > 0) out.emplace_back(c.data.get(), c.size);
  }
  return out;
}

}  // namespace mrv
