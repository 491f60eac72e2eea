#pragma once
// The byte code page that every text of the workbench is in: catalogue, environment file,
// command lines, diagnostics. Core works on bytes; conversion to Unicode happens only where a
// widget shows or takes text.

#include <cstddef>
#include <string>
#include <string_view>

namespace mrv {

enum class CodePageKind { Utf8, Cp932, SingleByte };

/// A code page: its multibyte rule (lead bytes, character length) and conversion to UTF-8.
class CodePage {
 public:
  /// The code page named by MORVANE_CODEPAGE, else the locale's (nl_langinfo(CODESET)); a
  /// plain ASCII ("C") locale counts as UTF-8. Decided once per process.
  static const CodePage& Current();
  /// Replaces what Current() returns (tests, and the start-up when the override changes).
  static void SetCurrent(const CodePage& cp);
  /// "CP932", "SJIS", "SHIFT_JIS", "WINDOWS-31J" (any case) give CP932; "UTF-8"/"UTF8" give
  /// UTF-8; ASCII names give UTF-8; anything else is a single-byte page converted by iconv.
  static CodePage FromName(std::string_view name);

  CodePageKind kind() const { return kind_; }
  /// The iconv name of this code page.
  const std::string& name() const { return name_; }

  /// True when b starts a character of two or more bytes (CP932: 0x81-0x9F, 0xE0-0xFC;
  /// UTF-8: 0xC2-0xF4).
  bool IsLeadByte(unsigned char b) const;
  /// Length a character starting with lead byte b has (1 when b is not a lead byte).
  size_t LeadLength(unsigned char b) const;
  /// Length in bytes of the character that starts at s[i], never past the end of s. A lead
  /// byte takes its trail bytes with it (CP932: the next byte whatever it is; UTF-8: only
  /// continuation bytes), so a structural byte test never lands inside a character.
  size_t CharLength(std::string_view s, size_t i) const;
  /// True when s[i] is a character of its own, that is not inside a multibyte character that
  /// starts before it (scans from the start of s).
  bool IsCharStart(std::string_view s, size_t i) const;
  /// True when the last character of s is the single byte c (not the trail of a multibyte one).
  bool EndsWithChar(std::string_view s, char c) const;

  /// Bytes in this code page to UTF-8; bytes that do not convert become U+FFFD.
  std::string ToUtf8(std::string_view bytes) const;
  /// UTF-8 to bytes of this code page; characters that have no form here become "?".
  std::string FromUtf8(std::string_view utf8) const;
  /// True when bytes come back unchanged from ToUtf8 and FromUtf8: well-formed UTF-8 in the
  /// UTF-8 code page (false for every other code page, where it is not checked).
  bool RoundTrips(std::string_view bytes) const;

 private:
  CodePage(CodePageKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  std::string Convert(std::string_view in, const char* from, const char* to,
                      std::string_view replacement) const;
  CodePageKind kind_;
  std::string name_;
};

}  // namespace mrv
