/*
 * Finds the file and line numbers that a line of tool output may name, as a list of candidates.
 * ExtraDiagnosticPlaces tries the plain "F:L" reading first, then strips the lead-in words of
 * known tools and gives the remainder to ColonPlace again; the quoted and parenthesised forms come
 * last. The helpers return nothing when a form does not fit, and add passes over such results.
 * Names are cut from the line in its own bytes, with CodePage telling where characters start.
 */
#include "core/diagnostic_forms.h"

#include <optional>

namespace mrv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordByte(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Takes off control bytes as well as blanks, unlike SkipBlanks. The cast keeps bytes above 0x7F,
// parts of multibyte characters, from comparing as negative and being trimmed.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  // An empty prefix has to fail here: FixedWord returns one for a word the code page cannot write,
  // and it would otherwise match every line.
  return !prefix.empty() && s.substr(0, prefix.size()) == prefix;
}

// A fixed word in the bytes of cp; empty (matching nothing) when cp cannot write it.
std::string FixedWord(const CodePage& cp, std::string_view utf8) {
  // The way back to UTF-8 shows whether the conversion lost a character.
  std::string bytes = cp.FromUtf8(utf8);
  return cp.ToUtf8(bytes) == utf8 ? bytes : std::string();
}

// Offset of the first single-byte character c at or after from, or npos.
size_t FindChar(const CodePage& cp, std::string_view s, char c, size_t from = 0) {
  // The walk starts at 0 even for a later from, because character starts are found by stepping
  // from the beginning. The minimum step of 1 keeps a length of 0 from looping forever.
  for (size_t i = 0; i < s.size(); i += std::max<size_t>(1, cp.CharLength(s, i)))
    if (i >= from && s[i] == c) return i;
  return std::string_view::npos;
}

// Decimal digits at s[i...]: the value (fits 32 bits) and the end, or none.
std::optional<int32_t> ReadDigits(std::string_view s, size_t& i) {
  // On success i is left just after the last digit, where callers check what follows. The 64-bit
  // value is tested after each digit, so it stops well before it could overflow itself.
  size_t start = i;
  int64_t value = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    value = value * 10 + (s[i] - '0');
    if (value > INT32_MAX) return std::nullopt;
  }
  if (i == start) return std::nullopt;
  return static_cast<int32_t>(value);
}

// "F:L" at the start of text (after blanks).
std::optional<DiagnosticPlace> ColonPlace(const CodePage& cp, std::string_view text) {
  text = SkipBlanks(text);
  for (size_t colon = FindChar(cp, text, ':'); colon != std::string_view::npos;
       colon = FindChar(cp, text, ':', colon + 1)) {
    size_t i = colon + 1;
    // A colon without a digit after it belongs to the name or to words before it: in "ld:
    // /x/b.c:378" the first is passed over and the second decides.
    if (i >= text.size() || !IsDigit(text[i])) continue;
    std::optional<int32_t> line_no = ReadDigits(text, i);
    // The first colon with digits settles the result, and no later one is tried: "a.c:3x" gives
    // nothing.
    if (!line_no || (i < text.size() && IsWordByte(text[i]))) return std::nullopt;
    std::string_view file = TrimBlanks(text.substr(0, colon));
    if (file.empty()) return std::nullopt;
    return DiagnosticPlace{std::string(file), *line_no};
  }
  return std::nullopt;
}

// The text after a linker's first word: "ld: ", "/usr/bin/ld: ", "x86_64-linux-gnu-ld.bfd: ".
std::optional<std::string_view> AfterLinkerWord(std::string_view line) {
  line = SkipBlanks(line);
  size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view word = line.substr(0, colon);
  if (word.find(' ') != std::string_view::npos) return std::nullopt;
  // Without a "/" rfind gives npos, and adding 1 wraps to 0, the whole word. For
  // "/usr/bin/x86_64-linux-gnu-ld.bfd" the base becomes "x86_64-linux-gnu-ld", which ends in
  // "-ld".
  std::string_view base = word.substr(word.rfind('/') + 1);
  base = base.substr(0, base.find('.'));
  bool linker = base == "ld" || (base.size() > 3 && base.substr(base.size() - 3) == "-ld");
  if (!linker) return std::nullopt;
  return line.substr(colon + 2);
}

// Python's  File "F", line L  (the word "File" optional).
std::optional<DiagnosticPlace> QuotedPlace(std::string_view line) {
  line = SkipBlanks(line);
  if (StartsWith(line, "File ")) line = SkipBlanks(line.substr(5));
  if (line.empty() || line.front() != '"') return std::nullopt;
  constexpr std::string_view kLineWord = "\", line ";
  // The search starts behind the opening quote, so a close at 1 means an empty name.
  size_t close = line.find(kLineWord, 1);
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  size_t i = close + kLineWord.size();
  std::optional<int32_t> line_no = ReadDigits(line, i);
  if (!line_no || (i < line.size() && IsWordByte(line[i]))) return std::nullopt;
  return DiagnosticPlace{std::string(line.substr(1, close - 1)), *line_no};
}

// "F(L)" and "F(L,C)".
std::optional<DiagnosticPlace> ParenPlace(const CodePage& cp, std::string_view line) {
  // Only the first "(" is tried, so a name that itself holds one gives no reading.
  size_t open = FindChar(cp, line, '(');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view file = TrimBlanks(line.substr(0, open));
  size_t i = open + 1;
  std::optional<int32_t> line_no = ReadDigits(line, i);
  if (file.empty() || !line_no) return std::nullopt;
  if (i < line.size() && line[i] == ',') {
    ++i;
    // The column must be a number but its value is dropped; "main.c(27,)" is refused.
    if (!ReadDigits(line, i)) return std::nullopt;
  }
  if (i >= line.size() || line[i] != ')') return std::nullopt;
  return DiagnosticPlace{std::string(file), *line_no};
}

}  // namespace

std::vector<DiagnosticPlace> ExtraDiagnosticPlaces(std::string_view line, const CodePage& cp) {
  std::vector<DiagnosticPlace> out;
  auto add = [&](std::optional<DiagnosticPlace> place) {
    // Compares with the last entry only, so the same place can appear again after a different one.
    if (place && !(!out.empty() && out.back() == *place)) out.push_back(std::move(*place));
  };
  add(ColonPlace(cp, line));

  std::string_view text = SkipBlanks(line);
  for (std::string_view word :
       {std::string_view("In file included from "), std::string_view("from ")}) {
    if (StartsWith(text, word)) add(ColonPlace(cp, text.substr(word.size())));
  }
  for (const char* utf8 : {"次のファイルから読み込み:", "次から読み込み:"}) {
    std::string word = FixedWord(cp, utf8);
    if (StartsWith(text, word)) add(ColonPlace(cp, text.substr(word.size())));
  }

  if (std::optional<std::string_view> rest = AfterLinkerWord(line)) add(ColonPlace(cp, *rest));

  // lld's ">>> referenced by main.c:14 (/x/main.c:14)": the full path first, then the short.
  if (StartsWith(text, ">>> ")) {
    // StartsWith has shown that text is not empty, so back() is valid. With ")" as the last byte,
    // the length between the parentheses cannot drop below 0.
    size_t open = FindChar(cp, text, '(');
    if (open != std::string_view::npos && text.back() == ')')
      add(ColonPlace(cp, text.substr(open + 1, text.size() - open - 2)));
    for (std::string_view word : {std::string_view(" by "), std::string_view(" at ")}) {
      if (size_t at = text.find(word); at != std::string_view::npos)
        add(ColonPlace(cp, text.substr(at + word.size())));
    }
  }

  // make's failed target, "*** [F:L: target] Error n", or ignored, "make: [F:L: target] ...".
  if (size_t stars = line.find("*** ["); stars != std::string_view::npos) {
    // Skips the five bytes of "*** [", so the reading starts at the makefile's name.
    add(ColonPlace(cp, line.substr(stars + 5)));
  } else if (size_t colon = line.find(": [");
             colon != std::string_view::npos &&
             line.substr(0, colon).find(' ') == std::string_view::npos) {
    add(ColonPlace(cp, line.substr(colon + 3)));
  }

  // gcc's "    inlined from 'f' at a.c:10:3:" under "In function 'g',".
  if (StartsWith(text, "inlined from ")) {
    // The last " at " is taken, since the quoted function before it may contain the same word.
    if (size_t at = text.rfind(" at "); at != std::string_view::npos)
      add(ColonPlace(cp, text.substr(at + 4)));
  }

  if (StartsWith(text, "CMake ")) {
    if (size_t at = text.find(" at "); at != std::string_view::npos)
      add(ColonPlace(cp, text.substr(at + 4)));
  }

  add(QuotedPlace(line));
  add(ParenPlace(cp, line));
  return out;
}

}  // namespace mrv
