#include "core/control_sequences.h"

#include <bit>
#include <cstring>

namespace mrv {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;

// The sixteen basic colours, chosen to read well on the log's black.
constexpr uint32_t kBasic[16] = {0x000000, 0xCD3131, 0x0DBC79, 0xE5E510, 0x2472C8, 0xBC3FBC,
                                 0x11A8CD, 0xE5E5E5, 0x767676, 0xF14C4C, 0x23D18B, 0xF5F543,
                                 0x3B8EEA, 0xD670D6, 0x29B8DB, 0xFFFFFF};

bool IsLineEnd(unsigned char b) { return b == '\r' || b == '\n'; }

// Where the next ESC stands in [p, end), or end. Text between the sequences of coloured output
// is short: eight bytes at a time find the ESC there before a call of memchr would have
// started; a long run of text goes on with memchr.
const char* FindEsc(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    for (const char* stop = end - p > 64 ? p + 64 : end; stop - p >= 8; p += 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      w ^= kOnes * kEsc;
      // The lowest byte that is now zero is the first ESC.
      if (const uint64_t zero = (w - kOnes) & ~w & kHigh) return p + (std::countr_zero(zero) >> 3);
    }
  }
  const void* esc = std::memchr(p, kEsc, static_cast<size_t>(end - p));
  return esc ? static_cast<const char*>(esc) : end;
}

// Up to 7 bytes of SGR parameters with their length in the top byte; 0 for longer ones.
uint64_t PackParams(std::string_view params) {
  if (params.size() > 7) return 0;
  uint64_t v = uint64_t{params.size() + 1} << 56;
  for (size_t i = 0; i < params.size(); ++i)
    v |= uint64_t{static_cast<unsigned char>(params[i])} << (8 * i);
  return v;
}

class Collect : public ControlSequenceFilter::Sink {
 public:
  explicit Collect(std::string& out) : out_(out) {}
  void OnText(std::string_view text) override { out_.append(text); }
  void OnStyle(const TextStyle&) override {}

 private:
  std::string& out_;
};

/// One parameter of an SGR sequence with its ":" sub-parameters; -1 stands for an empty one.
struct SgrParam {
  // Six slots fit the longest colour form, 38:2:space:r:g:b.
  int v[6] = {-1, -1, -1, -1, -1, -1};
  int count = 0;
};

// A missing component arrives as -1 and fails the range check, so an incomplete colour yields
// kDefaultColor, which ApplySgr takes as no change.
uint32_t Rgb(int r, int g, int b) {
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return kDefaultColor;
  return kRgbColor | static_cast<uint32_t>(r << 16 | g << 8 | b);
}

uint32_t Indexed(int n) {
  return n >= 0 && n <= 255 ? kPaletteColor | static_cast<uint32_t>(n) : kDefaultColor;
}

}  // namespace

uint32_t ColorRgb(uint32_t color, uint32_t fallback) {
  if (color & kRgbColor) return color & 0xFFFFFF;
  if (!(color & kPaletteColor)) return fallback;
  const uint32_t n = color & 0xFF;
  if (n < 16) return kBasic[n];
  if (n >= 232) {
    // The ramp runs from 8 (index 232) to 238 (index 255).
    const uint32_t level = 8 + 10 * (n - 232);
    return level << 16 | level << 8 | level;
  }
  const uint32_t c = n - 16;
  auto step = [](uint32_t v) { return v == 0 ? 0u : 55 + 40 * v; };
  // Index 208 gives c = 192, cube digits 5, 2, 0 and levels 255, 135, 0: 0xFF8700.
  return step(c / 36) << 16 | step(c / 6 % 6) << 8 | step(c % 6);
}

uint32_t ForegroundRgb(const TextStyle& style, uint32_t default_fg, uint32_t default_bg) {
  uint32_t fg = style.fg;
  // The palette flag lies above the low byte, so adding 8 changes only the index: 1 becomes 9.
  if (style.bold && (fg & kPaletteColor) && (fg & 0xFF) < 8) fg += 8;
  if (style.inverse) return ColorRgb(style.bg, default_bg);
  return ColorRgb(fg, default_fg);
}

uint32_t BackgroundRgb(const TextStyle& style, uint32_t default_fg) {
  // The flag keeps an explicit black, 0x000000, distinct from kDefaultColor, which is also 0.
  if (style.inverse) return ColorRgb(style.fg, default_fg) | kRgbColor;
  return style.bg == kDefaultColor ? kDefaultColor : ColorRgb(style.bg, 0) | kRgbColor;
}

std::string StripControlSequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Collect collect(out);
  ControlSequenceFilter filter;
  filter.Feed(text, collect);
  return out;
}

void ControlSequenceFilter::Reset() {
  state_ = State::kText;
  style_ = TextStyle();
  params_len_ = 0;
  params_overflow_ = false;
}

void ControlSequenceFilter::Feed(std::string_view bytes, Sink& sink) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (state_ == State::kText) {
      const size_t j = static_cast<size_t>(FindEsc(p + i, p + n) - p);
      if (j > i) sink.OnText(bytes.substr(i, j - i));
      if (j == n) return;
      // A CSI that lies whole in this read (nearly all of them) is taken in one step; one
      // that is cut by the read's end or broken by another byte goes byte by byte.
      if (j + 1 < n && p[j + 1] == '[') {
        if (j + 2 < n && p[j + 2] == 'K') {  // erase to the line's end: nothing to show
          i = j + 3;
          continue;
        }
        size_t k = j + 2;
        while (k < n && static_cast<unsigned char>(p[k]) >= 0x20 &&
               static_cast<unsigned char>(p[k]) <= 0x3F)
          ++k;
        if (k < n && static_cast<unsigned char>(p[k]) >= 0x40 &&
            static_cast<unsigned char>(p[k]) <= 0x7E) {
          if (k - (j + 2) <= kMaxParams)
            EndCsi(bytes.substr(j + 2, k - (j + 2)), static_cast<unsigned char>(p[k]), sink);
          i = k + 1;
          continue;
        }
      }
      state_ = State::kEsc;
      i = j + 1;
      continue;
    }
    while (i < n && state_ != State::kText && Step(static_cast<unsigned char>(p[i]), sink)) ++i;
  }
}

bool ControlSequenceFilter::Step(unsigned char b, Sink& sink) {
  if (IsLineEnd(b)) {
    state_ = State::kText;
    return false;
  }
  switch (state_) {
    case State::kText:
      return false;
    case State::kEsc:
    case State::kEscIntermediate:
      // Another ESC starts the sequence again; a control or non-ASCII byte is no part of one
      // (the ESC alone is dropped and the byte is text).
      if (b == kEsc) {
        state_ = State::kEsc;
        return true;
      }
      if (b < 0x20 || b >= 0x7F) {
        state_ = State::kText;
        return false;
      }
      if (state_ == State::kEscIntermediate) {
        if (b > 0x2F) state_ = State::kText;  // the final byte
        return true;
      }
      if (b == '[') {
        state_ = State::kCsi;
        params_len_ = 0;
        params_overflow_ = false;
      } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
        state_ = State::kString;
      } else if (b >= 0x20 && b <= 0x2F) {
        state_ = State::kEscIntermediate;
      } else {
        state_ = State::kText;  // the final byte
      }
      return true;
    case State::kCsi:
      if (b >= 0x20 && b <= 0x3F) {
        if (params_len_ < kMaxParams)
          params_[params_len_++] = static_cast<char>(b);
        else
          params_overflow_ = true;
        return true;
      }
      state_ = State::kText;
      if (b >= 0x40 && b <= 0x7E) {
        if (!params_overflow_) EndCsi({params_.data(), params_len_}, b, sink);
        return true;
      }
      return false;  // not a CSI byte: the sequence ends before it
    case State::kString:
      if (b == kBel) state_ = State::kText;
      if (b == kEsc) state_ = State::kStringEsc;
      return true;
    case State::kStringEsc:
      // ESC "\" ends the string; an ESC before anything else ends it too and starts a
      // sequence of its own.
      state_ = b == '\\' ? State::kText : State::kEsc;
      return b == '\\' || Step(b, sink);
  }
  return false;
}

void ControlSequenceFilter::EndCsi(std::string_view params, unsigned char final_byte, Sink& sink) {
  if (final_byte != 'm') return;
  const uint64_t packed = PackParams(params);
  if (packed) {
    for (const SgrMemo& m : sgr_memo_) {
      if (m.params == packed && m.before == style_) {
        if (!(m.after == style_)) {
          style_ = m.after;
          sink.OnStyle(style_);
        }
        return;
      }
    }
  }
  for (const char c : params) {
    if (c < '0' || c > ';') return;  // private markers and intermediates: not an SGR of ours
  }
  const TextStyle before = style_;
  ApplySgr(params);
  if (packed) {
    sgr_memo_[sgr_memo_next_] = {packed, before, style_};
    sgr_memo_next_ = (sgr_memo_next_ + 1) % sgr_memo_.size();
  }
  if (!(style_ == before)) sink.OnStyle(style_);
}

void ControlSequenceFilter::ApplySgr(std::string_view params) {
  // The parameters are read one at a time: ";" separates them, ":" their sub-parameters.
  size_t pos = 0;
  bool more = true;
  auto next = [&](SgrParam& p) {
    if (!more) return false;
    p = SgrParam();
    for (; pos < params.size(); ++pos) {
      const char c = params[pos];
      if (c == ';') break;
      if (c == ':') {
        if (p.count < 5) ++p.count;
      } else {
        int& v = p.v[p.count];
        v = v < 0 ? c - '0' : (v > 100000 ? v : v * 10 + (c - '0'));
      }
    }
    more = pos < params.size();
    ++pos;
    p.count += 1;
    return true;
  };
  auto value = [&] {
    SgrParam q;
    return next(q) ? q.v[0] : -1;
  };
  SgrParam p;
  while (next(p)) {
    const int code = p.v[0] < 0 ? 0 : p.v[0];
    if (code == 38 || code == 48) {
      uint32_t color = kDefaultColor;
      if (p.count > 1) {
        // 38:5:n, 38:2:r:g:b or 38:2:space:r:g:b
        if (p.v[1] == 5) color = Indexed(p.v[2]);
        if (p.v[1] == 2)
          color = p.count >= 6 ? Rgb(p.v[3], p.v[4], p.v[5]) : Rgb(p.v[2], p.v[3], p.v[4]);
      } else {
        const int kind = value();
        if (kind == 5) {
          color = Indexed(value());
        } else if (kind == 2) {
          const int r = value(), g = value(), b = value();
          color = Rgb(r, g, b);
        } else {
          return;  // a colour that cannot be read: the rest is not either
        }
      }
      if (color != kDefaultColor) (code == 38 ? style_.fg : style_.bg) = color;
      continue;
    }
    if (p.count > 1) continue;  // sub-parameters of other codes (curly underlines): not shown
    if (code == 0) {
      style_ = TextStyle();
    } else if (code == 1) {
      style_.bold = true;
    } else if (code == 22) {
      style_.bold = false;
    } else if (code == 7) {
      style_.inverse = true;
    } else if (code == 27) {
      style_.inverse = false;
    } else if (code >= 30 && code <= 37) {
      style_.fg = Indexed(code - 30);
    } else if (code == 39) {
      style_.fg = kDefaultColor;
    } else if (code >= 40 && code <= 47) {
      style_.bg = Indexed(code - 40);
    } else if (code == 49) {
      style_.bg = kDefaultColor;
    } else if (code >= 90 && code <= 97) {
      style_.fg = Indexed(code - 90 + 8);
    } else if (code >= 100 && code <= 107) {
      style_.bg = Indexed(code - 100 + 8);
    }
  }
}

}  // namespace mrv
