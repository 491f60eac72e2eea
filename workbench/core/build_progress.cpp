/*
 * Turns one line of build output into a done/total reading by trying two forms in turn: a
 * bracketed counter at the start of the line, then an "n of m" phrase anywhere in it. Both forms
 * share Number, which moves the caller's position on success, so each parser walks the line left
 * to right and checks what follows the digits. No state is kept between lines.
 */
#include "core/build_progress.h"

namespace mrv {
namespace {

// Numbers beyond this many digits are not counts of anything a build does.
constexpr size_t kMaxDigits = 12;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number at line[*pos], moving *pos past it; none without a digit or with too many.
std::optional<uint64_t> Number(std::string_view line, size_t* pos) {
  // On failure *pos stays where it was. Twelve digits pass, a thirteenth gives none, so the value
  // cannot overflow 64 bits.
  size_t i = *pos;
  uint64_t value = 0;
  while (i < line.size() && IsDigit(line[i])) {
    if (i - *pos == kMaxDigits) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(line[i] - '0');
    ++i;
  }
  if (i == *pos) return std::nullopt;
  *pos = i;
  return value;
}

size_t SkipBlanks(std::string_view line, size_t pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  return pos;
}

// "[n/m]" or "[ nn%]" at pos.
std::optional<BuildProgress> Bracketed(std::string_view line, size_t pos) {
  if (pos >= line.size() || line[pos] != '[') return std::nullopt;
  pos = SkipBlanks(line, pos + 1);
  std::optional<uint64_t> first = Number(line, &pos);
  if (!first || pos >= line.size()) return std::nullopt;
  // "[ 50%] Linking" gives first = 50 and stops at '%', so the reading is 50 of 100.
  if (line[pos] == '%') {
    if (pos + 1 >= line.size() || line[pos + 1] != ']' || *first > 100) return std::nullopt;
    return BuildProgress{BuildProgress::Form::Percent, *first, 100};
  }
  if (line[pos] != '/') return std::nullopt;
  ++pos;
  std::optional<uint64_t> second = Number(line, &pos);
  if (!second || pos >= line.size() || line[pos] != ']') return std::nullopt;
  if (*second == 0 || *first > *second) return std::nullopt;
  return BuildProgress{BuildProgress::Form::Count, *first, *second};
}

bool WordEdge(std::string_view line, size_t pos) {
  return pos >= line.size() || line[pos] == ' ' || line[pos] == '\t' || line[pos] == ')' ||
         line[pos] == ']' || line[pos] == ',' || line[pos] == ':' || line[pos] == '.';
}

// The first "n of m" of the line.
std::optional<BuildProgress> NOfM(std::string_view line) {
  constexpr std::string_view kOf = " of ";
  for (size_t at = line.find(kOf); at != std::string_view::npos; at = line.find(kOf, at + 1)) {
    // Walks back from " of " over the digits: in "Compiling 3 of 10" the blank is at 11 and start
    // becomes 10.
    size_t start = at;
    while (start > 0 && IsDigit(line[start - 1])) --start;
    if (start == at) continue;
    const char before = start > 0 ? line[start - 1] : ' ';
    // A number glued to other text, as in "v2 of 3", is skipped and the search goes on to the next
    // " of ".
    if (before != ' ' && before != '\t' && before != '(' && before != '[') continue;
    size_t pos = start;
    std::optional<uint64_t> done = Number(line, &pos);
    if (!done || pos != at) continue;
    pos = at + kOf.size();
    std::optional<uint64_t> total = Number(line, &pos);
    if (!total || !WordEdge(line, pos)) continue;
    if (*total == 0 || *done > *total) continue;
    return BuildProgress{BuildProgress::Form::Count, *done, *total};
  }
  return std::nullopt;
}

}  // namespace

std::optional<BuildProgress> ReadBuildProgress(std::string_view line) {
  if (std::optional<BuildProgress> p = Bracketed(line, SkipBlanks(line, 0))) return p;
  return NOfM(line);
}

}  // namespace mrv
