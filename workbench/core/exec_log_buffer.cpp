#include "core/exec_log_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace mrv {

namespace {

// Chunks at least this large are mapped on their own, 2 MB aligned, so the kernel can back
// them with huge pages, and faulted in with one call rather than a fault per page while the
// output streams in.
constexpr size_t kMapThreshold = size_t{256} << 10;
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

void PutVarint(detail::PodArray<uint8_t>& out, size_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

template <typename Byte>
uint32_t GetVarint(const Byte*& p) {
  uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t b = static_cast<uint8_t>(*p++);
    v |= static_cast<uint32_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
}

template <typename Byte>
void SkipVarint(const Byte*& p) {
  while (static_cast<uint8_t>(*p++) & 0x80) {
  }
}

uint64_t StyleKey(const TextStyle& s) {
  return static_cast<uint64_t>(s.fg) | static_cast<uint64_t>(s.bg) << 26 |
         static_cast<uint64_t>(s.bold) << 52 | static_cast<uint64_t>(s.inverse) << 53;
}

}  // namespace

namespace detail {

void* GrowStorage(void* data, size_t used, size_t bytes, size_t grow_to) {
  const size_t to = RoundUp(grow_to, kPage);
  if (grow_to < kMapThreshold) {
    void* p = std::realloc(data, grow_to);
    if (!p) throw std::bad_alloc();
    return p;
  }
  if (bytes >= kMapThreshold) {
    void* p = mremap(data, RoundUp(bytes, kPage), to, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  void* p = mmap(nullptr, to, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  if (used) std::memcpy(p, data, used);
  std::free(data);
  return p;
}

void FreeStorage(void* data, size_t bytes) {
  if (bytes < kMapThreshold)
    std::free(data);
  else
    munmap(data, RoundUp(bytes, kPage));
}

}  // namespace detail

char* ExecLogBuffer::AllocateChunk(size_t capacity) {
  if (capacity < kMapThreshold) return new char[capacity];
  const size_t len = RoundUp(capacity, kPage);
  const size_t reserve = len + kHugePage;
  void* mapped = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* p = static_cast<char*>(mapped);
  char* aligned = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(p), kHugePage));
  if (aligned > p) munmap(p, static_cast<size_t>(aligned - p));
  if (p + reserve > aligned + len)
    munmap(aligned + len, static_cast<size_t>(p + reserve - (aligned + len)));
  madvise(aligned, len, MADV_HUGEPAGE);
  madvise(aligned, len, MADV_POPULATE_WRITE);  // older kernels: faulted in as written
  return aligned;
}

void ExecLogBuffer::FreeChunk(char* data, size_t capacity) {
  if (!data) return;
  if (capacity < kMapThreshold) {
    delete[] data;
  } else {
    munmap(data, RoundUp(capacity, kPage));
  }
}

ExecLogBuffer::ExecLogBuffer(size_t chunk_size) : chunk_size_(std::max<size_t>(1, chunk_size)) {
  Reset();
}

void ExecLogBuffer::Reset() {
  chunks_.clear();
  chunks_.emplace_back();
  // Given back, not kept: the log of the next run may be a small one.
  codes_.Release();
  block_starts_.Release();
  block_starts_.push_back(0);
  long_lines_ = {};
  line_count_ = 1;
  last_start_ = 0;
  styles_.clear();
  style_ids_.clear();
  recent_styles_.fill({0, UINT32_MAX});
  pattern_ids_.clear();
  patterns_.clear();
  recent_patterns_.fill(UINT32_MAX);
  refs_.Release();
  block_refs_.Release();
  block_ref_count_.Release();
  open_runs_.clear();
  last_run_end_ = 0;
  size_ = 0;
}

void ExecLogBuffer::SetText(std::string_view text) {
  Reset();
  Append(text);
  ++revision_;
}

void ExecLogBuffer::AddLine(size_t length) {
  const size_t line = line_count_ - 1;
  if (length <= kLengthMask) {
    codes_.push_back(static_cast<uint8_t>(length));
  } else {
    codes_.push_back(0);
    long_lines_.emplace_back(line, length);
  }
  last_start_ += length;
  ++line_count_;
  if ((line_count_ - 1) % kBlockLines == 0) block_starts_.push_back(last_start_);
}

void ExecLogBuffer::SetLength(size_t line, size_t length) {
  uint8_t& code = codes_[line];
  const uint8_t cut = code & kCutBit;
  if ((code & kLengthMask) == 0) {
    // A long line: the last complete one when its length changes, so the last entry.
    long_lines_.back().second = length;
  } else if (length <= kLengthMask) {
    code = static_cast<uint8_t>(length) | cut;
  } else {
    code = cut;
    long_lines_.emplace_back(line, length);
  }
}

size_t ExecLogBuffer::LineLength(size_t i) const {
  const size_t code = codes_[i] & kLengthMask;
  if (code) return code;
  auto it =
      std::lower_bound(long_lines_.begin(), long_lines_.end(), i,
                       [](const std::pair<size_t, size_t>& e, size_t v) { return e.first < v; });
  return it->second;
}

size_t ExecLogBuffer::LineStart(size_t i) const {
  if (i + 1 >= line_count_) return last_start_;
  const size_t b = i / kBlockLines;
  size_t s = block_starts_[b];
  for (size_t j = b * kBlockLines; j < i; ++j) s += LineLength(j);
  return s;
}

size_t ExecLogBuffer::LineOfOffset(size_t pos) const {
  if (pos >= last_start_) return line_count_ - 1;
  auto it = std::upper_bound(block_starts_.begin(), block_starts_.end(), pos);
  const size_t b = static_cast<size_t>(it - block_starts_.begin()) - 1;
  size_t line = b * kBlockLines;
  size_t s = block_starts_[b];
  while (line + 1 < line_count_) {
    const size_t len = LineLength(line);
    if (s + len > pos) break;
    s += len;
    ++line;
  }
  return line;
}

void ExecLogBuffer::IndexNew(std::string_view bytes, size_t from) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = from;
  while (i < n) {
    const void* lf = std::memchr(p + i, '\n', n - i);
    const size_t stop = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : n;
    // Lone CRs before the LF (or before the end) end lines of their own; a CR right before
    // the LF is part of its CR LF.
    while (i < stop) {
      const void* cr = std::memchr(p + i, '\r', stop - i);
      if (!cr) break;
      const size_t c = static_cast<size_t>(static_cast<const char*>(cr) - p);
      if (lf && c + 1 == stop) break;
      AddLine(size_ + c + 1 - last_start_);
      i = c + 1;
    }
    if (!lf) break;
    AddLine(size_ + stop + 1 - last_start_);
    i = stop + 1;
  }
}

void ExecLogBuffer::Append(const LogBatch& batch) {
  const std::string_view bytes = batch.text;
  if (bytes.empty()) return;
  size_t from = 0;
  const size_t old_open = line_count_ - 1;
  // A CR that ended the old text and an LF that starts the new one are one line end: the line
  // that the lone CR ended takes the LF, and the (empty) last line starts after it.
  if (size_ > 0 && bytes.front() == '\n' && last_start_ == size_ && line_count_ > 1) {
    const Chunk& last = ChunkOf(size_ - 1);
    if (last.data.get()[size_ - 1 - last.offset] == '\r') {
      SetLength(line_count_ - 2, LineLength(line_count_ - 2) + 1);
      last_start_ = size_ + 1;
      if ((line_count_ - 1) % kBlockLines == 0) block_starts_.back() = last_start_;
      from = 1;
    }
  }
  IndexNew(bytes, from);
  Store(bytes);
  const size_t base = size_;
  size_ += bytes.size();
  if (!batch.styles.empty() || !open_runs_.empty()) AddStyles(batch, base, old_open);
  // Cuts come in text order: one search for the first, then a walk over the new lines.
  if (!batch.cuts.empty()) {
    size_t line = LineOfOffset(base);
    size_t next = line + 1 < line_count_ ? LineStart(line) + LineLength(line) : SIZE_MAX;
    for (size_t cut : batch.cuts) {
      if (cut >= bytes.size()) continue;
      while (line + 1 < line_count_ && next <= base + cut) {
        ++line;
        next = line + 1 < line_count_ ? next + LineLength(line) : SIZE_MAX;
      }
      if (line + 1 < line_count_) codes_[line] |= kCutBit;
    }
  }
  ++revision_;
}

uint32_t ExecLogBuffer::StyleId(const TextStyle& style) {
  // Output mostly takes turns between a few styles: the last ones found are tried first.
  const uint64_t key = StyleKey(style);
  for (const auto& [k, id] : recent_styles_)
    if (id != UINT32_MAX && k == key) return id;
  auto [it, fresh] = style_ids_.try_emplace(key, static_cast<uint32_t>(styles_.size()));
  if (fresh) styles_.push_back(style);
  recent_styles_[recent_style_next_] = {key, it->second};
  recent_style_next_ = (recent_style_next_ + 1) % recent_styles_.size();
  return it->second;
}

void ExecLogBuffer::AddStyles(const LogBatch& batch, size_t base, size_t old_open) {
  const size_t n = batch.text.size();
  std::vector<LineRun> runs = std::move(open_runs_);
  open_runs_.clear();
  size_t line = old_open;
  size_t start = LineStart(line);
  // End of the text of the line (its line end excluded) that starts at start.
  auto text_end = [&] {
    if (line + 1 >= line_count_) return size_;
    const size_t end = start + LineLength(line);
    const Chunk& c = ChunkOf(start);
    const char* e = c.data.get() + (end - c.offset);
    size_t ending = 1;
    if (e[-1] == '\n' && end - start >= 2 && e[-2] == '\r') ending = 2;
    return end - ending;
  };
  auto next_line = [&] {
    if (!runs.empty()) SetLineRuns(line, runs);
    runs.clear();
    start += LineLength(line);
    ++line;
  };
  for (const StyleRun& r : batch.styles) {
    size_t b = base + std::min(r.begin, n);
    const size_t e = base + std::min(r.end, n);
    if (b >= e || r.style.IsPlain()) continue;
    if (b < last_run_end_) continue;  // out of order: dropped
    last_run_end_ = e;
    // An LF that joins the CR before it belongs to the line end of a line already complete.
    b = std::max(b, start);
    if (b >= e) continue;
    const uint32_t id = StyleId(r.style);
    while (b < e) {
      while (line + 1 < line_count_ && b >= start + LineLength(line)) next_line();
      const size_t seg_end = std::min(e, text_end());
      if (b < seg_end && seg_end - start <= UINT32_MAX) {
        const auto rb = static_cast<uint32_t>(b - start),
                   re = static_cast<uint32_t>(seg_end - start);
        if (!runs.empty() && runs.back().end == rb && runs.back().style == id)
          runs.back().end = re;
        else
          runs.push_back({rb, re, id});
      }
      if (line + 1 >= line_count_) break;  // the last line holds the rest
      b = start + LineLength(line);        // what is left goes on after the line end
    }
  }
  if (line + 1 < line_count_) {
    if (!runs.empty()) SetLineRuns(line, runs);
  } else {
    open_runs_ = std::move(runs);
  }
}

void ExecLogBuffer::SetLineRuns(size_t line, const std::vector<LineRun>& runs) {
  // The key written in place: three varints of at most five bytes a run.
  std::string& key = pattern_key_;
  key.resize(runs.size() * 15);
  char* out = key.data();
  auto put = [&out](uint32_t v) {
    for (; v >= 0x80; v >>= 7) *out++ = static_cast<char>(v | 0x80);
    *out++ = static_cast<char>(v);
  };
  uint32_t at = 0;
  for (const LineRun& r : runs) {
    put(r.begin - at);
    put(r.end - r.begin);
    put(r.style);
    at = r.end;
  }
  key.resize(static_cast<size_t>(out - key.data()));
  // Consecutive lines often share their pattern: the last one is tried first.
  uint32_t id = UINT32_MAX;
  for (uint32_t recent : recent_patterns_) {
    if (recent != UINT32_MAX && *patterns_[recent] == key) {
      id = recent;
      break;
    }
  }
  if (id == UINT32_MAX) {
    auto it = pattern_ids_.find(std::string_view(key));
    if (it == pattern_ids_.end()) {
      it = pattern_ids_.emplace(key, static_cast<uint32_t>(patterns_.size())).first;
      patterns_.push_back(&it->first);
    }
    id = it->second;
    recent_patterns_[recent_pattern_next_] = id;
    recent_pattern_next_ = (recent_pattern_next_ + 1) % recent_patterns_.size();
  }
  const size_t b = line / kBlockLines;
  if (block_refs_.size() <= b) {
    block_refs_.resize(b + 1, 0);
    block_ref_count_.resize(b + 1, 0);
  }
  if (!block_refs_[b]) {
    block_refs_[b] = static_cast<uint32_t>(refs_.size() + 1);
    block_ref_count_[b] = 0;
  }
  const size_t k = line - b * kBlockLines;
  refs_.append(k - block_ref_count_[b], 0);
  PutVarint(refs_, size_t{id} + 1);
  block_ref_count_[b] = static_cast<uint8_t>(k + 1);
}

bool ExecLogBuffer::LineRuns(size_t i, std::vector<LineRun>* out) const {
  if (i + 1 >= line_count_) {
    out->insert(out->end(), open_runs_.begin(), open_runs_.end());
    return !open_runs_.empty();
  }
  const size_t b = i / kBlockLines;
  if (b >= block_refs_.size() || !block_refs_[b]) return false;
  const size_t k = i - b * kBlockLines;
  if (k >= block_ref_count_[b]) return false;
  const uint8_t* p = refs_.data() + block_refs_[b] - 1;
  for (size_t j = 0; j < k; ++j) SkipVarint(p);
  const uint32_t ref = GetVarint(p);
  if (!ref) return false;
  const std::string& pattern = *patterns_[ref - 1];
  const char* q = pattern.data();
  const char* end = q + pattern.size();
  uint32_t at = 0;
  while (q < end) {
    const uint32_t begin = at + GetVarint(q);
    const uint32_t stop = begin + GetVarint(q);
    out->push_back({begin, stop, GetVarint(q)});
    at = stop;
  }
  return true;
}

std::pair<size_t, size_t> ExecLogBuffer::OutputLineSpan(size_t i) const {
  if (i >= line_count_) return {i, i};
  size_t first = i, last = i;
  while (first > 0 && IsCut(first - 1)) --first;
  while (IsCut(last)) ++last;
  return {first, last};
}

// Calls visit(a, z, style index) for every styled run over [begin, end), clipped to it, in text
// order, until visit returns false.
template <typename Visit>
void ExecLogBuffer::VisitStyleRuns(size_t begin, size_t end, Visit visit) const {
  end = std::min(end, size_);
  if (begin >= end || (patterns_.empty() && open_runs_.empty())) return;
  size_t line = LineOfOffset(begin);
  size_t start = LineStart(line);
  std::vector<LineRun> runs;
  while (start < end) {
    if (line + 1 < line_count_ && line % kBlockLines == 0) {
      // A block without styled lines is passed over whole.
      const size_t b = line / kBlockLines;
      if ((b >= block_refs_.size() || !block_refs_[b]) && (b + 1) * kBlockLines < line_count_) {
        line = (b + 1) * kBlockLines;
        start = block_starts_[b + 1];
        continue;
      }
    }
    runs.clear();
    if (LineRuns(line, &runs)) {
      for (const LineRun& r : runs) {
        const size_t a = std::max(begin, start + r.begin), z = std::min(end, start + r.end);
        if (a < z && !visit(a, z, r.style)) return;
      }
    }
    if (line + 1 >= line_count_) break;
    start += LineLength(line);
    ++line;
  }
}

std::vector<StyleRun> ExecLogBuffer::StylesIn(size_t begin, size_t end) const {
  std::vector<StyleRun> out;
  VisitStyleRuns(begin, end, [&](size_t a, size_t z, uint32_t style) {
    out.push_back({a, z, styles_[style]});
    return true;
  });
  return out;
}

bool ExecLogBuffer::HasStyles(size_t begin, size_t end) const {
  bool found = false;
  VisitStyleRuns(begin, end, [&](size_t, size_t, uint32_t) {
    found = true;
    return false;
  });
  return found;
}

size_t ExecLogBuffer::LastLineStartIn(size_t lo, size_t hi) const {
  const size_t s = LineStart(LineOfOffset(hi));
  return s > lo ? s : 0;
}

// Copies bytes (already indexed) to the end of the text. A chunk is cut only at a line start
// that lies before the end of the new text, so a CR waiting for its LF never ends a chunk and
// every line with its line end stays in one chunk.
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
      const size_t line = LineOfOffset(limit);
      size_t line_end = new_end;
      if (line + 1 < line_count_) line_end = std::min(new_end, LineStart(line + 1));
      size_t capacity = std::max({line_end - c.offset, c.capacity + c.capacity / 2, chunk_size_});
      ChunkData grown(AllocateChunk(capacity), ChunkFree{capacity});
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
      fresh.data = ChunkData(AllocateChunk(fresh.capacity), ChunkFree{fresh.capacity});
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
      fresh.data = ChunkData(AllocateChunk(fresh.capacity), ChunkFree{fresh.capacity});
    }
    chunks_.push_back(std::move(fresh));
  }
}

const ExecLogBuffer::Chunk& ExecLogBuffer::ChunkOf(size_t pos) const {
  const Chunk& last = chunks_.back();
  if (pos >= last.offset) return last;
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), pos,
                             [](size_t p, const Chunk& c) { return p < c.offset; });
  return *(it - 1);
}

std::string_view ExecLogBuffer::Line(size_t i) const {
  const size_t begin = LineStart(i);
  const size_t end = i + 1 < line_count_ ? begin + LineLength(i) : size_;
  if (begin == end) return {};
  const Chunk& c = ChunkOf(begin);
  std::string_view line(c.data.get() + (begin - c.offset), end - begin);
  // Strip the line end (CR LF, CR or LF).
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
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
