#pragma once
// The workbench's own diagnostic-line parser, used for the tag jump when the tag-jump tool is
// not installed. It is deliberately not the tool's parser: two forms only, quoted words, and a
// line number that must be a whole number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mrv {

/// A file and line named by a log line.
struct LogLineTag {
  std::string file_name;
  int32_t line_no = 0;
  bool operator==(const LogLineTag&) const = default;
};

/// Parses a log line (code-page bytes). The compiler-message form: at least four words, the
/// first exactly "エラー" or "警告" (in the current code page), the fourth ending in ":"; the
/// file is the third word and the number the fourth without its ":" (a bad number fails, no
/// other form is tried). Otherwise the parenthesis form over the whole line: the first "(" and
/// the first ")" of the line, the "(" not its first byte and the ")" after it; the file is the
/// text before "(", the number the text between, both trimmed of bytes up to 32. Succeeds only
/// with a non-empty file name and a number that ReadWholeNumber accepts.
std::optional<LogLineTag> ParseLogLine(std::string_view line);

/// The words of a line: separated by runs of bytes 1 to 32; a word that begins with a double
/// quote runs to its closing quote (a doubled quote inside stands for one; unclosed: to the end
/// of the line) and loses its quotes. Multibyte characters are never split.
std::vector<std::string> SplitLogWords(std::string_view line);

/// A whole number as the original runtime's Val reads an Integer: leading blanks, then decimal
/// digits with an optional sign, or hexadecimal digits after "$", "x", "X", "0x" or "0X";
/// nothing after; decimal within the signed 32-bit range, hexadecimal within 32 bits (taken as
/// two's complement, so "$FFFFFFFF" is -1). An empty text, or one without digits, is none.
std::optional<int32_t> ReadWholeNumber(std::string_view text);

}  // namespace mrv
