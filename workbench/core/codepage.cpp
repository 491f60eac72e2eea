/*
 * Classifies bytes and converts text for CP932, UTF-8 or another page known by its iconv name. The
 * process-wide page is chosen on first use, from MORVANE_CODEPAGE or else the locale. The
 * character walks all rest on IsLeadByte, so a trail byte is not taken for a character of its own.
 * Conversions use iconv descriptors cached per thread, and input that iconv rejects is replaced by
 * a marker instead of raising an error.
 */
#include "core/codepage.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace mrv {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale as toupper's would.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

CodePage& CurrentSlot() {
  // The object is never deleted, so it stays usable while other statics are destroyed at exit.
  static CodePage* cp = [] {
    const char* env = std::getenv("MORVANE_CODEPAGE");
    std::string name;
    if (env && *env) {
      name = env;
    } else {
      // nl_langinfo needs the locale from the environment; restore what the caller had.
      const char* old = std::setlocale(LC_CTYPE, nullptr);
      // The name is copied because a later setlocale call may overwrite the string returned here.
      std::string saved = old ? old : "C";
      std::setlocale(LC_CTYPE, "");
      name = nl_langinfo(CODESET);
      std::setlocale(LC_CTYPE, saved.c_str());
    }
    return new CodePage(CodePage::FromName(name));
  }();
  return *cp;
}

}  // namespace

const CodePage& CodePage::Current() { return CurrentSlot(); }

// Assigns into the one shared object, so references already obtained from Current see the new
// page. No lock is taken, so other threads must not be using the page meanwhile.
void CodePage::SetCurrent(const CodePage& cp) { CurrentSlot() = cp; }

CodePage CodePage::FromName(std::string_view name) {
  std::string u = Upper(name);
  if (u == "CP932" || u == "SJIS" || u == "SHIFT_JIS" || u == "SHIFT-JIS" || u == "WINDOWS-31J" ||
      u == "MS932" || u == "932")
    return CodePage(CodePageKind::Cp932, "CP932");
  // Plain ASCII names, as the C locale reports, count as UTF-8, of which ASCII is a subset.
  if (u.empty() || u == "UTF-8" || u == "UTF8" || u == "ANSI_X3.4-1968" || u == "ASCII" ||
      u == "US-ASCII" || u == "C" || u == "POSIX")
    return CodePage(CodePageKind::Utf8, "UTF-8");
  // The caller's spelling is kept for iconv. If iconv does not know it, conversions return their
  // input unchanged.
  return CodePage(CodePageKind::SingleByte, std::string(name));
}

bool CodePage::IsLeadByte(unsigned char b) const {
  switch (kind_) {
    case CodePageKind::Cp932:
      // The gap from 0xA0 to 0xDF holds the single-byte half-width katakana.
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case CodePageKind::Utf8:
      // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 codes beyond U+10FFFF.
      return b >= 0xC2 && b <= 0xF4;
    case CodePageKind::SingleByte:
      return false;
  }
  return false;
}

size_t CodePage::LeadLength(unsigned char b) const {
  if (!IsLeadByte(b)) return 1;
  if (kind_ == CodePageKind::Cp932) return 2;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

size_t CodePage::CharLength(std::string_view s, size_t i) const {
  if (i >= s.size()) return 0;
  auto b = static_cast<unsigned char>(s[i]);
  size_t want = LeadLength(b);
  if (want == 1) return 1;
  size_t avail = s.size() - i;
  // A lead byte at the very end counts as one byte, so the result never runs past the string.
  if (kind_ == CodePageKind::Cp932) return std::min(want, avail);
  // For E3 81 41 the lead asks for 3 bytes, but 41 is no continuation byte; n stops at 2 and the
  // length is 1.
  size_t n = 1;
  while (n < want && n < avail && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  // A malformed sequence is taken byte by byte, so no structural byte is ever swallowed.
  return n == want ? n : 1;
}

// Walks from the start, as a byte alone does not tell: in CP932, 95 5C steps from 0 to 2, so index
// 1 is no start. i must not exceed s.size(), where CharLength gives 0 and the walk would stand
// still.
bool CodePage::IsCharStart(std::string_view s, size_t i) const {
  size_t p = 0;
  while (p < i) p += CharLength(s, p);
  return p == i;
}

bool CodePage::EndsWithChar(std::string_view s, char c) const {
  if (s.empty() || s.back() != c) return false;
  return IsCharStart(s, s.size() - 1);
}

namespace {

// One converter per direction, opened on first use and kept for the thread's life: opening
// one costs far more than converting a short text. Each thread has its own, as iconv state is
// not shared safely.
iconv_t CachedConverter(const char* to, const char* from) {
  struct Slot {
    std::string to, from;
    iconv_t cd;
  };
  struct Cache {
    std::vector<Slot> slots;
    ~Cache() {
      for (Slot& s : slots)
        if (s.cd != reinterpret_cast<iconv_t>(-1)) iconv_close(s.cd);
    }
  };
  thread_local Cache cache;
  for (Slot& s : cache.slots) {
    if (s.to == to && s.from == from) {
      // Resets the conversion state, so a text that broke off earlier does not affect this one.
      if (s.cd != reinterpret_cast<iconv_t>(-1)) iconv(s.cd, nullptr, nullptr, nullptr, nullptr);
      return s.cd;
    }
  }
  // A failed open is stored as well, so it is not tried again on each call.
  cache.slots.push_back(Slot{to, from, iconv_open(to, from)});
  return cache.slots.back().cd;
}

// True when bytes are well-formed UTF-8 (no overlong form, surrogate or code above U+10FFFF):
// exactly what a UTF-8 to UTF-8 conversion passes through unchanged.
bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Eight ASCII bytes at a time.
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      // The mask picks the top bit of each byte; one set bit means a non-ASCII byte among the
      // eight.
      if (w & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    size_t n;
    // Bounds for the second byte, narrowed below for some leads. ED A0 80 would be the surrogate
    // U+D800 and fails because A0 is above 9F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) < n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (size_t k = 2; k < n; ++k)
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    p += n;
  }
  return true;
}

}  // namespace

std::string CodePage::Convert(std::string_view in, const char* from, const char* to,
                              std::string_view replacement) const {
  iconv_t cd = CachedConverter(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 3 / 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[4096];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      // The buffer is full, not the input bad: its content is already appended, and src and left
      // stand where iconv stopped.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated): replace one byte and go on.
      out.append(replacement);
      ++src;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buf;
  size_t room = sizeof buf;
  // A null input makes iconv write the closing shift sequence that a stateful encoding may need.
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<size_t>(dst - buf));
  return out;
}

bool CodePage::RoundTrips(std::string_view bytes) const {
  return kind_ == CodePageKind::Utf8 && IsValidUtf8(bytes);
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  if (kind_ == CodePageKind::Utf8 && IsValidUtf8(bytes)) return std::string(bytes);
  return Convert(bytes, name_.c_str(), "UTF-8", "\xEF\xBF\xBD");
}

std::string CodePage::FromUtf8(std::string_view utf8) const {
  if (kind_ == CodePageKind::Utf8) return std::string(utf8);
  // Skip a whole UTF-8 character on failure, not one byte, so one "?" stands for it.
  iconv_t cd = CachedConverter(name_.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string out;
  char* src = const_cast<char*>(utf8.data());
  size_t left = utf8.size();
  char buf[4096];
  // The skipped length follows UTF-8 rules because the input is UTF-8, whatever this page is.
  static const CodePage u8 = FromName("UTF-8");
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      size_t pos = static_cast<size_t>(src - utf8.data());
      size_t skip = std::max<size_t>(1, u8.CharLength(utf8, pos));
      out += '?';
      src += skip;
      // The minimum keeps the unsigned left from wrapping below zero.
      left -= std::min(skip, left);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace mrv
