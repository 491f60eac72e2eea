/*
 * Indexes the diagnostic lines of a growing log and, separately, takes one such line apart for
 * display. ProblemList::Add lets the joiner put cut pieces together, screens and classifies each
 * finished line, and packs its first buffer line and its kind into one integer; rows_ then lists
 * the entries that the filter lets through. Both lists grow in log order, which the binary
 * searches in RowOfLine and Step depend on. ReadProblem does not touch the index: it classifies
 * the text again and looks for the place, the column and the message.
 */
#include "core/problem_list.h"

#include <algorithm>
#include <cstdint>

#include "core/diagnostic_forms.h"
#include "core/exec_log_buffer.h"
#include "core/log_line_parser.h"

namespace mrv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips control characters as well as blanks. The cast keeps bytes of 0x80 and above, parts of
// multibyte characters, from counting as negative and being trimmed. The result points into the
// same buffer as s, which ReadProblem needs when it subtracts the two data pointers.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

/// Digits at s[at...] as a number (at most 9 of them counted), and where they end.
size_t ReadDigits(std::string_view s, size_t at, int32_t* value) {
  int32_t v = 0;
  size_t j = at;
  // Digits past the ninth are passed over but not added, so the value stays at or below 999999999
  // and fits int32_t, while the returned position still lies behind the whole run.
  for (; j < s.size() && IsDigit(s[j]); ++j)
    if (j - at < 9) v = v * 10 + (s[j] - '0');
  *value = v;
  return j;
}

// Folds the letters of s only, so word has to be given in lower case.
bool StartsWithAsciiWord(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

/// The message without a leading kind word and its ":".
std::string_view DropKindWord(std::string_view rest, const CodePage& cp) {
  // The colon is part of each word, so "error C2065: ..." keeps its text: the code between the
  // word and the colon is worth showing.
  static const char* const kAscii[] = {"fatal error:", "error:", "warning:", "note:"};
  for (const char* w : kAscii)
    if (StartsWithAsciiWord(rest, w)) return TrimBlanks(rest.substr(std::string_view(w).size()));
  for (const char* utf8 : {"致命的エラー", "エラー", "警告", "備考", "注意"}) {
    const std::string w = cp.FromUtf8(utf8);
    // An empty conversion would match every line, so it is skipped.
    if (w.empty() || rest.compare(0, w.size(), w) != 0) continue;
    std::string_view after = rest.substr(w.size());
    // Either an ASCII or a full-width colon must follow directly; without one the word is taken as
    // part of the message and stays.
    if (!after.empty() && after.front() == ':') return TrimBlanks(after.substr(1));
    const std::string wide_colon = cp.FromUtf8("：");
    if (!wide_colon.empty() && after.compare(0, wide_colon.size(), wide_colon) == 0)
      return TrimBlanks(after.substr(wide_colon.size()));
  }
  return rest;
}

}  // namespace

bool MayNameProblem(std::string_view line) {
  if (!std::any_of(line.begin(), line.end(), IsDigit)) return false;
  // A loose test on purpose: "line" also matches inside "inline", which costs no more than one
  // needless classification in Add.
  return line.find(':') != std::string_view::npos || line.find('(') != std::string_view::npos ||
         line.find("line") != std::string_view::npos;
}

ProblemInfo ReadProblem(std::string_view line, const CodePage& cp) {
  ProblemInfo info;
  info.kind = ClassifyLogLine(line);
  std::vector<DiagnosticPlace> places;
  // This reading goes in first, so it wins over the extra places when both have a file without a
  // blank.
  if (std::optional<LogLineTag> tag = ParseLogLine(line))
    places.push_back({tag->file_name, tag->line_no});
  for (DiagnosticPlace& p : ExtraDiagnosticPlaces(line, cp)) places.push_back(std::move(p));
  const std::string_view whole = TrimBlanks(line);
  info.message = std::string(whole);
  if (places.empty()) return info;
  // A file name with a blank is mostly a loose reading of the parenthesis form.
  auto best = std::find_if(places.begin(), places.end(), [](const DiagnosticPlace& p) {
    return p.file.find_first_of(" \t") == std::string::npos;
  });
  if (best == places.end()) best = places.begin();
  info.file = best->file;
  info.line_no = best->line_no;

  // Where the place stands in the line: its file, then its line number close after it.
  const size_t at = line.find(info.file);
  if (at == std::string_view::npos || info.file.empty()) return info;
  const std::string number = std::to_string(info.line_no);
  const size_t num = line.find(number, at + info.file.size());
  if (num == std::string_view::npos || num - (at + info.file.size()) > 8) return info;
  size_t q = num + number.size();
  // The digit after the separator is required: "hello.c:10:9:" gives column 9, while "Makefile:3:
  // all" leaves the column 0.
  if (q + 1 < line.size() && (line[q] == ':' || line[q] == ',' || line[q] == '.') &&
      IsDigit(line[q + 1]))
    q = ReadDigits(line, q + 1, &info.column);
  // A range ("4.7-9") and the closing of "(L)" / "(L,C)" belong to the place.
  if (q + 1 < line.size() && line[q] == '-' && IsDigit(line[q + 1])) {
    // The end of the range is read just to move q past it; "4.7-9" keeps column 7.
    int32_t ignored = 0;
    q = ReadDigits(line, q + 1, &ignored);
  }
  if (q < line.size() && line[q] == ')') ++q;
  // The message: what follows a place that starts the line.
  if (at != static_cast<size_t>(whole.data() - line.data())) return info;
  while (q < line.size() && (line[q] == ':' || IsBlank(line[q]))) ++q;
  std::string_view rest = TrimBlanks(line.substr(q));
  // When nothing follows the place, the message remains the whole trimmed line set above.
  if (!rest.empty()) info.message = std::string(DropKindWord(rest, cp));
  return info;
}

unsigned ProblemKindBit(LineKind kind) {
  switch (kind) {
    case LineKind::kError:
      return kShowErrors;
    case LineKind::kWarning:
      return kShowWarnings;
    case LineKind::kNote:
      return kShowNotes;
    case LineKind::kPlain:
      break;
  }
  return 0;
}

void ProblemList::Reset() {
  entries_.clear();
  rows_.clear();
  std::fill(std::begin(counts_), std::end(counts_), 0);
  // A waiting piece of the old log would otherwise be joined to the first line of the new one.
  joiner_.Reset();
}

ProblemList::Entry ProblemList::EntryAt(size_t i) const {
  const uint64_t e = entries_[i];
  return {static_cast<size_t>(e >> 2), static_cast<LineKind>(e & 3)};
}

size_t ProblemList::Add(const ExecLogBuffer& log, size_t first, size_t end) {
  const size_t rows_before = rows_.size();
  joiner_.Add(log, first, end, [this](size_t start, size_t, std::string_view text) {
    const LineKind kind = MayNameProblem(text) ? ClassifyLogLine(text) : LineKind::kPlain;
    // Rows hold 32-bit indexes, so no entry is added beyond what they can address.
    if (kind == LineKind::kPlain || entries_.size() >= UINT32_MAX) return;
    // Counted before the filter is looked at, so the counts include kinds that are not shown.
    ++counts_[static_cast<size_t>(kind)];
    // Has to come before the push into entries_, while the size is still the index of the new
    // entry.
    if (kinds_ & ProblemKindBit(kind)) rows_.push_back(static_cast<uint32_t>(entries_.size()));
    entries_.push_back(static_cast<uint64_t>(start) << 2 | static_cast<uint64_t>(kind));
  });
  return rows_.size() - rows_before;
}

void ProblemList::SetKinds(unsigned mask) {
  kinds_ = mask & kShowAllKinds;
  rows_.clear();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (kinds_ & ProblemKindBit(EntryAt(i).kind)) rows_.push_back(static_cast<uint32_t>(i));
}

std::optional<size_t> ProblemList::RowOfLine(size_t line) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), line,
                             [this](uint32_t e, size_t l) { return EntryAt(e).line < l; });
  if (it == rows_.end() || EntryAt(*it).line != line) return std::nullopt;
  return static_cast<size_t>(it - rows_.begin());
}

std::optional<size_t> ProblemList::Step(std::optional<size_t> current,
                                        std::optional<size_t> caret_line, bool forward,
                                        bool* wrapped) const {
  *wrapped = false;
  const size_t n = rows_.size();
  if (n == 0) return std::nullopt;
  size_t next = 0;
  // A current row that no longer exists, for instance after the filter shortened the rows, is
  // ignored in favour of the caret or the ends.
  if (current && *current < n) {
    // At the last row going forward, or the first going back, this falls through to the wrap
    // below; with a single row the step returns that same row as wrapped.
    if (forward ? *current + 1 < n : *current > 0) return forward ? *current + 1 : *current - 1;
  } else if (caret_line) {
    auto line_of = [this](uint32_t e) { return EntryAt(e).line; };
    if (forward) {
      // upper_bound skips a row on the caret line itself, so stepping from a diagnostic moves on
      // to the next one.
      auto it = std::upper_bound(rows_.begin(), rows_.end(), *caret_line,
                                 [&](size_t l, uint32_t e) { return l < line_of(e); });
      if (it != rows_.end()) return static_cast<size_t>(it - rows_.begin());
    } else {
      // The row before the first one at or after the caret is the nearest one strictly above it.
      auto it = std::lower_bound(rows_.begin(), rows_.end(), *caret_line,
                                 [&](uint32_t e, size_t l) { return line_of(e) < l; });
      if (it != rows_.begin()) return static_cast<size_t>(it - rows_.begin()) - 1;
    }
  } else {
    return forward ? 0 : n - 1;
  }
  *wrapped = true;
  next = forward ? 0 : n - 1;
  return next;
}

}  // namespace mrv
