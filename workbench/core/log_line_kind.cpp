/*
 * Sorts a log line into error, warning, note or plain. The line is split at blanks and tested for
 * the forms that name a file and line, in a fixed order in which the first hit decides. For the
 * general forms the text before the place, then the text after it, is searched for a kind word;
 * the place itself is left out, so that a file called error.c does not count as one. The kind
 * words are kept in a table for the current code page, shared between calls and rebuilt when the
 * page's name changes.
 */
#include "core/log_line_kind.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/diagnostic_forms.h"

namespace mrv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Word {
  size_t begin;
  size_t end;
};

std::vector<Word> Words(std::string_view line) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    if (j > i) words.push_back({i, j});
    i = j;
  }
  return words;
}

size_t Digits(std::string_view s, size_t at) {
  size_t j = at;
  while (j < s.size() && IsDigit(s[j])) ++j;
  return j - at;
}

/// A name, not a number or a time of day.
bool HasNonDigit(std::string_view s) {
  for (char c : s)
    if (!IsDigit(c) && c != ':') return true;
  return false;
}

/// A word that holds a place of its own: "name:line" or "name(line)" / "name(line,col)", the
/// name not only digits (a time of day is no place).
bool IsPlaceWord(std::string_view w) {
  size_t lead = 0;
  while (lead < w.size() &&
         (w[lead] == '[' || w[lead] == '(' || w[lead] == '"' || w[lead] == '\'' || w[lead] == '<'))
    ++lead;
  w.remove_prefix(lead);
  // Starting at 1 leaves the name at least one byte. In "lz4.c:1270:5:" the colon at 5 is followed
  // by four digits and another colon, so the word is a place; in "12:30:45" the text before either
  // colon is digits and colons alone, so it is none.
  for (size_t p = 1; p < w.size(); ++p) {
    const char c = w[p];
    if (c != ':' && c != '(') continue;
    const size_t n = Digits(w, p + 1);
    if (n == 0 || !HasNonDigit(w.substr(0, p))) continue;
    const size_t after = p + 1 + n;
    if (c == ':') {
      // What follows the digits matters: in "host:443/x" a slash comes next, so a port in a URL is
      // not read as a line number.
      if (after == w.size() || w[after] == ':' || w[after] == ',' || w[after] == ')' ||
          w[after] == ']')
        return true;
    } else {
      size_t q = after;
      if (q < w.size() && w[q] == ',') q += 1 + Digits(w, q + 1);
      if (q < w.size() && w[q] == ')') return true;
    }
  }
  return false;
}

/// "(line)" or "(line,col)", with an optional ":" after it.
bool IsBareParenthesis(std::string_view w) {
  if (w.size() < 3 || w[0] != '(') return false;
  size_t q = 1 + Digits(w, 1);
  if (q == 1) return false;
  if (q < w.size() && w[q] == ',') q += 1 + Digits(w, q + 1);
  if (q >= w.size() || w[q] != ')') return false;
  ++q;
  return q == w.size() || (q + 1 == w.size() && w[q] == ':');
}

// Positions in the table that KindWords builds. ClassifyLogLine picks two entries by them, so an
// entry inserted further up moves both numbers.
constexpr size_t kJapaneseError = 7;
constexpr size_t kJapaneseWarning = 8;

struct KindWord {
  std::string text;
  LineKind kind;
  bool ascii;
};

const std::vector<KindWord>& KindWords() {
  static std::string page;
  static std::vector<KindWord> words;
  const CodePage& cp = CodePage::Current();
  // The Japanese texts are bytes of one page, so they are made anew when the page changes. Callers
  // get a reference to this same table, whose contents a later call may replace.
  if (words.empty() || page != cp.name()) {
    page = cp.name();
    words = {
        {"error", LineKind::kError, true},
        {"fatal", LineKind::kError, true},
        {"undefined reference", LineKind::kError, true},
        {"multiple definition", LineKind::kError, true},
        {"warning", LineKind::kWarning, true},
        {"note", LineKind::kNote, true},
        {"included from", LineKind::kNote, true},
        {cp.FromUtf8("エラー"), LineKind::kError, false},
        {cp.FromUtf8("警告"), LineKind::kWarning, false},
        {cp.FromUtf8("備考"), LineKind::kNote, false},
        {cp.FromUtf8("注意"), LineKind::kNote, false},
        {cp.FromUtf8("次のファイルから読み込み"), LineKind::kNote, false},
    };
  }
  return words;
}

bool MatchAt(std::string_view s, size_t at, const KindWord& k) {
  if (at + k.text.size() > s.size()) return false;
  if (!k.ascii) return s.compare(at, k.text.size(), k.text) == 0;
  for (size_t i = 0; i < k.text.size(); ++i) {
    char c = s[at + i];
    // The line's byte is lowered but the table's is not, so the ASCII entries have to be written
    // in lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != k.text[i]) return false;
  }
  return true;
}

/// The kind of the first kind word in s, kPlain when there is none. Multibyte characters are
/// stepped over whole, so a trail byte never starts a match.
LineKind FirstKind(std::string_view s) {
  const CodePage& cp = CodePage::Current();
  const std::vector<KindWord>& words = KindWords();
  for (size_t i = 0; i < s.size();) {
    for (const KindWord& k : words)
      if (MatchAt(s, i, k)) return k.kind;
    const unsigned char b = static_cast<unsigned char>(s[i]);
    i += b < 0x80 ? 1 : std::max<size_t>(1, cp.CharLength(s, i));
  }
  return LineKind::kPlain;
}

// Text before the place wins over text after it. A place without a kind word gives kNote, so the
// result is never kPlain.
LineKind KindAround(std::string_view line, size_t place_begin, size_t place_end) {
  LineKind kind = FirstKind(line.substr(0, place_begin));
  if (kind == LineKind::kPlain) kind = FirstKind(line.substr(place_end));
  return kind == LineKind::kPlain ? LineKind::kNote : kind;
}

}  // namespace

LineKind ClassifyLogLine(std::string_view line) {
  const std::vector<Word> words = Words(line);
  if (words.empty()) return LineKind::kPlain;
  auto text = [&](size_t k) { return line.substr(words[k].begin, words[k].end - words[k].begin); };

  // The compiler-message form: "エラー E2451 main.c 27: ...".
  if (words.size() >= 4) {
    const std::vector<KindWord>& kinds = KindWords();
    const std::string_view first = text(0), number = text(3);
    const bool error = first == kinds[kJapaneseError].text;
    const bool warning = first == kinds[kJapaneseWarning].text;
    if ((error || warning) && number.size() >= 2 && number.back() == ':' &&
        Digits(number, 0) == number.size() - 1)
      return error ? LineKind::kError : LineKind::kWarning;
  }

  // Python's traceback: File "f", line n
  if (text(0) == "File" && words.size() >= 3 && text(1).front() == '"') {
    // The text searched for is 8 bytes long, so mark + 8 is where the line number starts.
    // Everything from File to the last digit stays out of the kind search, the path included.
    const size_t mark = line.find("\", line ", words[0].end);
    if (mark != std::string_view::npos && Digits(line, mark + 8) > 0)
      return KindAround(line, words[0].begin, mark + 8 + Digits(line, mark + 8));
  }

  // A test's panic ("thread 'main' panicked at src/lib.rs:12:9:") is its failure.
  if (line.find(" panicked at ") != std::string_view::npos) {
    // This has to come before the loop over the words: in "thread 'tests::t' (13799) panicked at
    // ..." the "(13799)" would pass as a line number after a name and make the line a note.
    for (const DiagnosticPlace& place : ToolReportPlaces(line))
      if (!place.file.empty()) return LineKind::kError;
  }

  for (size_t k = 0; k < words.size(); ++k) {
    if (IsPlaceWord(text(k))) return KindAround(line, words[k].begin, words[k].end);
    // The file name is the word before the parenthesis, hence k > 0, and both words are left out
    // of the kind search.
    if (k > 0 && IsBareParenthesis(text(k)))
      return KindAround(line, words[k - 1].begin, words[k].end);
  }

  // The reports of linters and test runners: ESLint's rows, shellcheck's "In f line n:",
  // pytest's "E     File ...".
  for (const DiagnosticPlace& place : ToolReportPlaces(line)) {
    if (place.lookup == PlaceLookup::kHeaderFile) {
      // The blanks on both sides keep "error" inside a longer word from counting; a row without
      // the separate word is a warning.
      return line.find(" error ") != std::string_view::npos ? LineKind::kError : LineKind::kWarning;
    }
    if (text(0) == "E") return LineKind::kError;
    return KindAround(line, words[0].begin, words[0].end);
  }
  return LineKind::kPlain;
}

}  // namespace mrv
