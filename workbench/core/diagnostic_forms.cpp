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

// make's "F:L: target]": the place, and the target its line must lie in.
std::optional<DiagnosticPlace> MakeTargetPlace(const CodePage& cp, std::string_view text) {
  std::optional<DiagnosticPlace> place = ColonPlace(cp, text);
  if (!place) return place;
  size_t close = text.find(']');
  size_t mark = text.find(": ");
  if (close != std::string_view::npos && mark != std::string_view::npos && mark < close)
    place->target = std::string(TrimBlanks(text.substr(mark + 2, close - mark - 2)));
  return place;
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
    add(MakeTargetPlace(cp, line.substr(stars + 5)));
  } else if (size_t colon = line.find(": [");
             colon != std::string_view::npos &&
             line.substr(0, colon).find(' ') == std::string_view::npos) {
    add(MakeTargetPlace(cp, line.substr(colon + 3)));
  }

  // gcc's "    inlined from 'f' at a.c:10:3:" under "In function 'g',".
  if (StartsWith(text, "inlined from ")) {
    if (size_t at = text.rfind(" at "); at != std::string_view::npos)
      add(ColonPlace(cp, text.substr(at + 4)));
  }

  if (StartsWith(text, "CMake ")) {
    if (size_t at = text.find(" at "); at != std::string_view::npos)
      add(ColonPlace(cp, text.substr(at + 4)));
  }

  add(QuotedPlace(line));
  add(ParenPlace(cp, line));
  // Those that name their file in the line; a header's rows and package paths are the
  // caller's to look up.
  for (DiagnosticPlace& place : ToolReportPlaces(line, cp))
    if (place.lookup == PlaceLookup::kPath || place.lookup == PlaceLookup::kBaseName)
      add(std::move(place));
  return out;
}

std::vector<DiagnosticPlace> ToolReportPlaces(std::string_view line, const CodePage& cp) {
  std::vector<DiagnosticPlace> out;
  auto add = [&](std::optional<DiagnosticPlace> place, PlaceLookup lookup = PlaceLookup::kPath) {
    if (!place) return;
    if (place->lookup == PlaceLookup::kPath) place->lookup = lookup;
    if (!(!out.empty() && out.back() == *place)) out.push_back(std::move(*place));
  };
  std::string_view text = SkipBlanks(line);
  if (text.empty()) return out;

  // rustc's "  --> src/x.rs:3:5" and "  ::: src/y.rs:9:1".
  if (StartsWith(text, "--> ") || StartsWith(text, "::: ")) add(ColonPlace(cp, text.substr(4)));

  // "thread 'name' panicked at tests/x.rs:180:5:" and "panicked at 'msg', src/a.rs:2:5".
  if (size_t at = text.find("panicked at "); at != std::string_view::npos) {
    std::string_view rest = text.substr(at + 12);
    if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
      size_t comma = rest.rfind(", ");
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    add(ColonPlace(cp, rest));
  }

  // A doctest: "src/lib.rs - item (line 385)", also after "---- " or "test ".
  if (size_t mark = text.find(" (line "); mark != std::string_view::npos) {
    size_t dash = text.rfind(" - ", mark);
    if (dash != std::string_view::npos) {
      std::string_view head = text.substr(0, dash);
      head = head.substr(head.rfind(' ') == std::string_view::npos ? 0 : head.rfind(' ') + 1);
      size_t i = mark + 7;
      std::optional<int32_t> line_no = ReadDigits(text, i);
      if (!head.empty() && line_no && i < text.size() && text[i] == ')')
        add(DiagnosticPlace{std::string(head), *line_no});
    }
  }

  // JVM frames "at pkg.sub.Class.method(Class.java:126)", module prefixes ("java.base/") left
  // out: the file under a source folder by its package's path.
  if (StartsWith(text, "at ") && text.back() == ')') {
    std::string_view frame = text.substr(3);
    size_t open = frame.find('(');
    if (open != std::string_view::npos && open > 0) {
      std::string_view name = frame.substr(0, open);
      name = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
      std::string_view inner = frame.substr(open + 1, frame.size() - open - 2);
      size_t colon = inner.rfind(':');
      size_t dot1 = name.rfind('.');
      if (colon != std::string_view::npos && dot1 != std::string_view::npos &&
          inner.substr(0, colon).find('/') == std::string_view::npos &&
          name.find(' ') == std::string_view::npos) {
        size_t i = colon + 1;
        std::optional<int32_t> line_no = ReadDigits(inner, i);
        std::string_view class_path = name.substr(0, dot1);
        size_t dot2 = class_path.rfind('.');
        std::string folder;
        if (dot2 != std::string_view::npos) {
          folder = std::string(class_path.substr(0, dot2));
          for (char& c : folder)
            if (c == '.') c = '/';
          folder += '/';
        }
        if (line_no && i == inner.size() && colon > 0)
          add(DiagnosticPlace{folder + std::string(inner.substr(0, colon)),
                              *line_no,
                              PlaceLookup::kSourcePath,
                              {}});
      }
    }
  }
  // A backtrace's "at ./src/eval.rs:118:9" (rust) or "at /x/y.c:12".
  if (StartsWith(text, "at ")) add(ColonPlace(cp, text.substr(3)));

  // Frames of sanitizers and debuggers: "#0 0x4f in f ../../d/x.c:51:3", gdb's
  // "#2  0x... in f (a=1) at ../../d/x.c:300" and "#0  f (a=1) at x.c:3".
  const bool gdb_frame = StartsWith(text, "0x") && text.find(" in ") != std::string_view::npos;
  if ((text.size() > 1 && text.front() == '#' && IsDigit(text[1])) || gdb_frame) {
    if (size_t at = text.rfind(" at "); at != std::string_view::npos) {
      add(ColonPlace(cp, text.substr(at + 4)));
    } else if (text.find(" in ") != std::string_view::npos) {
      std::string_view last = text.substr(text.rfind(' ') + 1);
      add(ColonPlace(cp, last));
    }
  }

  // "SUMMARY: AddressSanitizer: heap-buffer-overflow ../../d/x.c:51 in f".
  if (StartsWith(text, "SUMMARY: ")) {
    std::string_view rest = text.substr(9);
    while (!rest.empty()) {
      size_t blank = rest.find(' ');
      std::string_view word = rest.substr(0, blank);
      if (word.find(':') != std::string_view::npos && word.back() != ':') {
        if (auto place = ColonPlace(cp, word)) {
          add(place);
          break;
        }
      }
      if (blank == std::string_view::npos) break;
      rest = SkipBlanks(rest.substr(blank));
    }
  }

  // valgrind's "==12== at 0x48: f (x.c:300)" and "by 0x...: f (in /usr/lib/x.so)".
  if (StartsWith(text, "==")) {
    size_t close = text.find("==", 2);
    if (close != std::string_view::npos) {
      std::string_view rest = SkipBlanks(text.substr(close + 2));
      if ((StartsWith(rest, "at 0x") || StartsWith(rest, "by 0x")) && rest.back() == ')') {
        size_t open = rest.rfind('(');
        if (open != std::string_view::npos) {
          std::string_view inner = rest.substr(open + 1, rest.size() - open - 2);
          if (auto place = ColonPlace(cp, inner)) {
            if (place->file.find('/') == std::string::npos) place->lookup = PlaceLookup::kBaseName;
            add(place);
          }
        }
      }
    }
  }

  // shellcheck's "In scripts/x.sh line 9:".
  if (StartsWith(text, "In ") && text.back() == ':') {
    size_t mark = text.rfind(" line ");
    if (mark != std::string_view::npos && mark > 3) {
      size_t i = mark + 6;
      std::optional<int32_t> line_no = ReadDigits(text, i);
      if (line_no && i + 1 == text.size())
        add(DiagnosticPlace{std::string(text.substr(3, mark - 3)), *line_no});
    }
  }

  // pytest's "E     File "/x/y.py", line 20" and "E   x.py:3: ...".
  if (text.size() > 2 && text[0] == 'E' && IsBlank(text[1])) {
    std::string_view rest = SkipBlanks(text.substr(1));
    add(QuotedPlace(rest));
  }

  // ESLint's rows under a header naming the file: "  166:8  error  message  rule-name".
  if (line.size() > text.size()) {
    size_t i = 0;
    std::optional<int32_t> line_no = ReadDigits(text, i);
    if (line_no && i < text.size() && text[i] == ':') {
      ++i;
      if (ReadDigits(text, i) && i < text.size() && IsBlank(text[i])) {
        std::string_view kind = SkipBlanks(text.substr(i));
        if (StartsWith(kind, "error ") || StartsWith(kind, "warning "))
          add(DiagnosticPlace{{}, *line_no, PlaceLookup::kHeaderFile, {}});
      }
    }
  }
  return out;
}

namespace {

std::string_view RowOf(std::string_view text, size_t& pos) {
  size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view row = text.substr(pos, end - pos);
  if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
  pos = end + 1;
  return row;
}

// ".c" or ".c.o", not a special target such as ".PHONY".
bool IsSuffixRule(std::string_view word) {
  if (word.size() < 2 || word.front() != '.') return false;
  for (char c : word.substr(1))
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

bool IsConditional(std::string_view row) {
  row = SkipBlanks(row);
  for (std::string_view word : {"ifeq", "ifneq", "ifdef", "ifndef", "else", "endif"})
    if (StartsWith(row, word) &&
        (row.size() == word.size() || IsBlank(row[word.size()]) || row[word.size()] == '('))
      return true;
  return false;
}

}  // namespace

bool LineInRuleOf(std::string_view makefile_text, int32_t line_no, std::string_view target) {
  if (line_no < 1 || target.empty()) return true;
  std::vector<std::string_view> rows;
  for (size_t pos = 0; pos < makefile_text.size() && rows.size() < static_cast<size_t>(line_no);)
    rows.push_back(RowOf(makefile_text, pos));
  // A make file of rules that is shorter than the line is another one; a file without any
  // rule tells nothing.
  if (rows.size() < static_cast<size_t>(line_no)) {
    for (std::string_view row : rows) {
      std::string_view trimmed = TrimBlanks(row);
      size_t colon = trimmed.find(':');
      if (!row.empty() && row.front() != '\t' && !trimmed.empty() && trimmed.front() != '#' &&
          colon != std::string_view::npos && colon > 0 &&
          trimmed.substr(0, colon).find('=') == std::string_view::npos &&
          trimmed.substr(colon).find('=') != 1)
        return false;
    }
    return true;
  }
  // A failed recipe's line is never blank or a comment.
  std::string_view own = TrimBlanks(rows[static_cast<size_t>(line_no) - 1]);
  if (own.empty() || own.front() == '#') return false;
  for (size_t k = static_cast<size_t>(line_no); k-- > 0;) {
    std::string_view row = rows[k];
    // Recipe lines, continuations, blank and comment lines, and conditionals lie inside.
    if (!row.empty() && row.front() == '\t') continue;
    if (k > 0 && !rows[k - 1].empty() && rows[k - 1].back() == '\\') continue;
    std::string_view trimmed = TrimBlanks(row);
    if (trimmed.empty() || trimmed.front() == '#' || IsConditional(trimmed)) continue;
    size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view targets = trimmed.substr(0, colon);
    std::string_view after = trimmed.substr(colon + 1);
    // An assignment is no rule header; what it belongs to is not plain.
    if (targets.find('=') != std::string_view::npos || StartsWith(after, "=") ||
        StartsWith(after, ":=") || StartsWith(after, "::="))
      return true;
    while (!targets.empty()) {
      targets = SkipBlanks(targets);
      size_t blank = targets.find_first_of(" \t");
      std::string_view word = targets.substr(0, blank);
      // The target itself, a pattern or a variable, or a suffix rule (".c:", ".c.o:").
      if (word == target || word.find('%') != std::string_view::npos ||
          word.find('$') != std::string_view::npos || IsSuffixRule(word))
        return true;
      if (blank == std::string_view::npos) break;
      targets = targets.substr(blank);
    }
    return false;
  }
  return true;
}

}  // namespace mrv
