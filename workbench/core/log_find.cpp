#include "core/log_find.h"

#include <algorithm>
#include <cstdint>

namespace mrv {
namespace {

/// The largest window a search looks at in one piece: an output line longer than this (a
/// huge line cut into many pieces) is searched in several windows.
constexpr size_t kWindowBytes = 64 * 1024;

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

void FoldRange(char* s, size_t n, const CodePage& cp);

/// A code point folded to lower case where the result has the same UTF-8 length.
uint32_t FoldCodePoint(uint32_t c) {
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x100 && c <= 0x17F) {
    if (c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    return c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

/// A CP932 double-byte code folded to lower case.
unsigned FoldCp932(unsigned code) {
  if (code >= 0x8260 && code <= 0x8279) return code + 0x21;  // Ａ-Ｚ
  if (code >= 0x839F && code <= 0x83B6) return code + 0x20;  // Α-Ω
  if (code >= 0x8440 && code <= 0x8460) {                    // А-Я; а-я skip the trail 0x7F
    unsigned index = code - 0x8440;
    return index < 15 ? 0x8470 + index : 0x8480 + index - 15;
  }
  return code;
}

/// The last character start at or before pos in s (s begins at one).
size_t CharStartAtOrBefore(std::string_view s, size_t pos, const CodePage& cp) {
  switch (cp.kind()) {
    case CodePageKind::SingleByte:
      return pos;
    case CodePageKind::Utf8:
      // A byte that is not a continuation byte always starts a character.
      while (pos > 0 && IsContinuation(static_cast<unsigned char>(s[pos]))) --pos;
      return pos;
    case CodePageKind::Cp932:
      break;
  }
  // A byte that cannot lead ends a character, so the lead bytes right before pos pair up from
  // there: an odd run means pos is a trail byte.
  size_t run = 0;
  while (run < pos && cp.IsLeadByte(static_cast<unsigned char>(s[pos - run - 1]))) ++run;
  return run % 2 ? pos - 1 : pos;
}

/// The first character end at or after pos in s, scanning from the character start from.
size_t CharEndAtOrAfter(std::string_view s, size_t from, size_t pos, const CodePage& cp) {
  size_t i = from;
  while (i < pos) i += std::max<size_t>(1, cp.CharLength(s, i));
  return std::min(i, s.size());
}

/// Consecutive pieces of the log joined into one text, with where each piece came from.
struct Joined {
  std::string text;
  std::vector<LogRange> map;  ///< (position in text, log offset) of each piece's start

  std::vector<size_t> starts;  ///< position in text of each piece's start

  void Add(size_t offset, std::string_view bytes) {
    map.emplace_back(text.size(), offset);
    starts.push_back(text.size());
    text.append(bytes);
  }
  /// The log offset of the byte at pos.
  size_t BeginOffset(size_t pos) const {
    auto it = std::upper_bound(map.begin(), map.end(), pos,
                               [](size_t p, const LogRange& m) { return p < m.first; });
    --it;
    return it->second + (pos - it->first);
  }
  /// The log offset just after the byte before pos (pos > 0).
  size_t EndOffset(size_t pos) const {
    auto it = std::lower_bound(map.begin(), map.end(), pos,
                               [](const LogRange& m, size_t p) { return m.first < p; });
    --it;
    return it->second + (pos - it->first);
  }
};

}  // namespace

void FoldCase(std::string& s, const CodePage& cp) { FoldRange(s.data(), s.size(), cp); }

namespace {

void FoldRange(char* s, size_t n, const CodePage& cp) {
  const std::string_view view(s, n);
  size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 'A' && b <= 'Z') s[i] = static_cast<char>(b + 32);
      ++i;
      continue;
    }
    const size_t len = std::max<size_t>(1, cp.CharLength(view, i));
    if (cp.kind() == CodePageKind::Cp932 && len == 2) {
      unsigned code = (b << 8) | static_cast<unsigned char>(s[i + 1]);
      unsigned folded = FoldCp932(code);
      if (folded != code) {
        s[i] = static_cast<char>(folded >> 8);
        s[i + 1] = static_cast<char>(folded & 0xFF);
      }
    } else if (cp.kind() == CodePageKind::Utf8 && len == 2) {
      uint32_t c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      uint32_t f = FoldCodePoint(c);
      if (f != c) {
        s[i] = static_cast<char>(0xC0 | (f >> 6));
        s[i + 1] = static_cast<char>(0x80 | (f & 0x3F));
      }
    } else if (cp.kind() == CodePageKind::Utf8 && len == 3 && b == 0xEF &&
               static_cast<unsigned char>(s[i + 1]) == 0xBC) {
      const unsigned char t = static_cast<unsigned char>(s[i + 2]);
      if (t >= 0xA1 && t <= 0xBA) {  // U+FF21-U+FF3A to U+FF41-U+FF5A
        s[i + 1] = static_cast<char>(0xBD);
        s[i + 2] = static_cast<char>(t - 0xA1 + 0x81);
      }
    }
    i += len;
  }
}

}  // namespace

LogPattern::LogPattern(std::string_view text, bool match_case, const CodePage& cp)
    : text_(text), match_case_(match_case), cp_(cp) {
  if (!match_case_) FoldCase(text_, cp_);
}

std::vector<size_t> LogPattern::FindIn(std::string_view hay, std::span<const size_t> starts) const {
  std::vector<size_t> out;
  if (text_.empty() || hay.size() < text_.size()) return out;
  // The end of the piece that holds position i.
  size_t piece = 0;
  auto piece_end = [&](size_t i) {
    while (piece < starts.size() && starts[piece] <= i) ++piece;
    return piece < starts.size() ? starts[piece] : hay.size();
  };
  std::string folded;
  if (!match_case_) {
    folded.assign(hay);
    for (size_t b = 0; b < folded.size();) {
      const size_t e = piece_end(b);
      FoldRange(folded.data() + b, e - b, cp_);
      b = e;
    }
    hay = folded;
    piece = 0;
  }
  size_t aligned = 0;
  for (size_t p = hay.find(text_); p != std::string_view::npos; p = hay.find(text_, p + 1)) {
    while (aligned < p) {
      const size_t e = piece_end(aligned);
      aligned += std::max<size_t>(1, cp_.CharLength(hay.substr(0, e), aligned));
    }
    if (aligned == p) out.push_back(p);
  }
  return out;
}

void MatchesIn(const ExecLogBuffer& log, const LogPattern& pattern, size_t begin, size_t end,
               std::vector<LogRange>* out) {
  if (pattern.empty() || begin >= end || begin >= log.ByteSize()) return;
  const CodePage& cp = pattern.code_page();
  const size_t need = pattern.size() - 1;
  const size_t count = log.LineCount();
  const size_t i = log.LineOfOffset(begin);
  const size_t ls = log.LineStart(i);
  const std::string_view line = log.Line(i);
  end = std::min(end, ls + line.size());
  if (begin >= end) return;

  Joined w;
  size_t from = 0;  // where the window starts in line i
  if (begin - ls >= need) {
    from = CharStartAtOrBefore(line, begin - ls - need, cp);
  } else {
    // The pieces before this one of the same output line, as far back as an occurrence
    // that reaches begin may start.
    size_t first = i, have = begin - ls;
    while (have < need && first > 0 && log.IsCut(first - 1)) {
      --first;
      have += log.Line(first).size();
    }
    for (size_t k = first; k < i; ++k) w.Add(log.LineStart(k), log.Line(k));
  }
  // As far on as an occurrence that starts before end may reach, to a whole character (the
  // fold of a character cut short would differ).
  const size_t upto = CharEndAtOrAfter(line, from, std::min(line.size(), end - ls + need), cp);
  w.Add(ls + from, line.substr(from, upto - from));
  size_t extra = end - ls + need > upto ? end - ls + need - upto : 0;
  for (size_t h = i + 1; extra > 0 && h < count && log.IsCut(h - 1); ++h) {
    const std::string_view piece = log.Line(h);
    const size_t take = CharEndAtOrAfter(piece, 0, std::min(piece.size(), extra), cp);
    w.Add(log.LineStart(h), piece.substr(0, take));
    extra -= std::min(extra, take);
  }
  for (size_t p : pattern.FindIn(w.text, w.starts)) {
    const size_t b = w.BeginOffset(p), e = w.EndOffset(p + pattern.size());
    if (b < end && e > begin) out->emplace_back(b, e);
  }
}

LogSearch::LogSearch(const ExecLogBuffer& log, LogPattern pattern, Direction direction, size_t from)
    : pattern_(std::move(pattern)), forward_(direction == Direction::Forward) {
  from_ = std::min(from, log.ByteSize());
  from_line_ = log.LineOfOffset(from_);
  line_ = forward_ ? from_line_ : from_line_ + 1;
  if (pattern_.empty()) state_ = State::NotFound;
}

size_t LogSearch::Window(const ExecLogBuffer& log, size_t a, size_t b) {
  Joined w;
  for (size_t k = a; k < b; ++k) w.Add(log.LineStart(k), log.Line(k));
  const size_t owned = w.text.size();  // occurrences that start here belong to this window
  const size_t need = pattern_.size() - 1;
  for (size_t h = b; h < log.LineCount() && log.IsCut(h - 1) && w.text.size() - owned < need; ++h)
    w.Add(log.LineStart(h), log.Line(h));
  const std::vector<size_t> hits = pattern_.FindIn(w.text, w.starts);
  bool found = false;
  for (size_t p : hits) {
    if (p >= owned) break;
    const size_t begin = w.BeginOffset(p);
    if (!Accept(begin)) continue;
    match_ = {begin, w.EndOffset(p + pattern_.size())};
    found = true;
    if (forward_) break;  // the first; backward keeps the last
  }
  if (found) state_ = State::Found;
  return w.text.size() + 16 * (b - a);
}

LogSearch::State LogSearch::Step(const ExecLogBuffer& log, size_t budget) {
  size_t spent = 0;
  while (state_ == State::Running) {
    const size_t count = log.LineCount();
    if (forward_) {
      if (pass_ == 1 && line_ > from_line_) {
        state_ = State::NotFound;
        break;
      }
      if (line_ >= count) {
        if (pass_ == 1) {
          state_ = State::NotFound;
          break;
        }
        pass_ = 1;
        line_ = 0;
        continue;
      }
      const size_t a = line_;
      size_t b = a + 1, size = log.Line(a).size();
      while (b < count && log.IsCut(b - 1) && size < kWindowBytes) size += log.Line(b++).size();
      line_ = b;
      spent += Window(log, a, b);
    } else {
      if (pass_ == 1 && line_ <= from_line_) {
        state_ = State::NotFound;
        break;
      }
      if (line_ == 0) {
        pass_ = 1;
        line_ = count;
        continue;
      }
      const size_t b = std::min(line_, count);
      size_t a = b - 1, size = log.Line(a).size();
      while (a > 0 && log.IsCut(a - 1) && size < kWindowBytes) size += log.Line(--a).size();
      line_ = a;
      spent += Window(log, a, b);
    }
    if (spent >= budget) break;
  }
  return state_;
}

}  // namespace mrv
