/*
 * Turns one log line into a file name and a line number. ParseLogLine tries the compiler-message
 * form first and goes to the parenthesis form only when the words do not fit; either branch merely
 * picks out text, and the shared end checks the number with ReadWholeNumber. The scanning steps by
 * whole characters of the current code page, so that page must match the bytes of the line before
 * the call.
 */
#include "core/log_line_parser.h"

#include "core/codepage.h"
#include "core/text_case.h"

namespace mrv {

namespace {

bool IsSeparator(unsigned char b) { return b >= 1 && b <= 32; }

// Offset of the first character c (a single-byte character, never a trail byte), or npos.
size_t FindChar(std::string_view s, char c) {
  const CodePage& cp = CodePage::Current();
  // The minimum of 1 keeps the scan moving even if CharLength gives 0.
  for (size_t i = 0; i < s.size(); i += std::max<size_t>(1, cp.CharLength(s, i))) {
    if (s[i] == c) return i;
  }
  return std::string_view::npos;
}

// A fixed word in the bytes of cp; empty (matching no word) when cp cannot write it, so that
// "エラー" does not turn into "???" on a page without Japanese characters.
std::string FixedWord(const CodePage& cp, std::string_view utf8) {
  std::string bytes = cp.FromUtf8(utf8);
  return cp.ToUtf8(bytes) == utf8 ? bytes : std::string();
}

bool IsMessageWord(const CodePage& cp, const std::string& word) {
  // An empty first word, as from a line that begins with two quotes, would otherwise equal the
  // empty string FixedWord gives on a page without these characters.
  if (word.empty()) return false;
  return word == FixedWord(cp, "エラー") || word == FixedWord(cp, "警告");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> SplitLogWords(std::string_view line) {
  const CodePage& cp = CodePage::Current();
  std::vector<std::string> words;
  size_t i = 0, n = line.size();
  while (true) {
    while (i < n && IsSeparator(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= n) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      while (i < n) {
        if (line[i] == '"') {
          // For "a""b.c" the two inner quotes add one quote and the word goes on, giving a"b.c.
          if (i + 1 < n && line[i + 1] == '"') {
            word += '"';
            i += 2;
            continue;
          }
          ++i;  // the closing quote ends the word
          break;
        }
        size_t len = std::max<size_t>(1, cp.CharLength(line, i));
        word.append(line.substr(i, len));
        i += len;
      }
    } else {
      while (i < n && !IsSeparator(static_cast<unsigned char>(line[i]))) {
        size_t len = std::max<size_t>(1, cp.CharLength(line, i));
        word.append(line.substr(i, len));
        i += len;
      }
    }
    // Pushed even when empty, so that "" still counts as a word and the later words keep their
    // positions for ParseLogLine.
    words.push_back(std::move(word));
  }
  return words;
}

std::optional<int32_t> ReadWholeNumber(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i >= n) return std::nullopt;
  bool hex = false;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hex = true;
    ++i;
  } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (hex) {
    if (i >= n) return std::nullopt;
    uint64_t value = 0;
    for (; i < n; ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(d);
      // Checked after every digit, so value never exceeds 0xFFFFFFFF before the next
      // multiplication and the 64-bit arithmetic cannot wrap, however long the text is.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= n) return std::nullopt;
  int64_t value = 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Lets 2147483648 through because the sign is applied later: with a minus it becomes
    // INT32_MIN, without one the check after the loop rejects it.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<LogLineTag> ParseLogLine(std::string_view line) {
  const CodePage& cp = CodePage::Current();
  std::string file_name;
  std::string_view number_text;
  std::vector<std::string> words = SplitLogWords(line);
  // Declared outside the branch because number_text is only a view and still points into this
  // string when the number is read.
  std::string number_word;
  if (words.size() >= 4 && IsMessageWord(cp, words[0]) && cp.EndsWithChar(words[3], ':')) {
    file_name = words[2];
    number_word = words[3].substr(0, words[3].size() - 1);
    number_text = number_word;
  } else {
    size_t open = FindChar(line, '(');
    size_t close = FindChar(line, ')');
    if (open == std::string_view::npos || open == 0 || close == std::string_view::npos ||
        close < open) {
      return std::nullopt;
    }
    file_name = std::string(TrimControls(line.substr(0, open)));
    number_text = TrimControls(line.substr(open + 1, close - open - 1));
  }
  std::optional<int32_t> number = ReadWholeNumber(number_text);
  if (file_name.empty() || !number) return std::nullopt;
  return LogLineTag{file_name, *number};
}

}  // namespace mrv
