/*
 * Expands a format with "%s" and "%d" items, in either letter case, into text. FormatOption walks
 * the format once and takes the next value for each item, so values match items by position and
 * surplus ones are ignored. A bad item or a missing value throws MrvError with the whole format in
 * its message, and no partial text is returned.
 */
#include "core/option_format.h"

#include "core/codepage.h"
#include "core/mrv_error.h"

namespace mrv {

std::string FormatInvalidMessage(std::string_view format) {
  return "Format '" + std::string(format) + "' invalid or incompatible with argument";
}

std::string FormatNoArgumentMessage(std::string_view format) {
  return "No argument for format '" + std::string(format) + "'";
}

namespace {

constexpr int kMaxDigits = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads at most kMaxDigits digits at format[i]; more make the format invalid, which keeps a
// width or precision from asking for gigabytes of padding.
int ReadCount(std::string_view format, size_t& i, std::string_view whole) {
  // Without digits the count is 0, so "%.s" gives an empty text.
  int n = 0, digits = 0;
  while (i < format.size() && IsDigit(format[i])) {
    if (++digits > kMaxDigits) throw MrvError(FormatInvalidMessage(whole));
    n = n * 10 + (format[i] - '0');
    ++i;
  }
  return n;
}

std::string Decimal(int64_t value, int precision) {
  // Negating as unsigned also works for the smallest int64_t, whose positive value does not fit
  // the signed type.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  // The size is cast to int so that a precision of -1, meaning none, stays smaller. The sign is
  // not counted: -5 with precision 3 gives "-005".
  if (static_cast<int>(digits.size()) < precision) {
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
  }
  return value < 0 ? "-" + digits : digits;
}

// The longest prefix of at most max_bytes that ends on a character boundary.
std::string_view CharPrefix(std::string_view text, size_t max_bytes) {
  const CodePage& cp = CodePage::Current();
  size_t pos = 0;
  while (pos < text.size()) {
    // At least one byte is taken so that the loop moves on. With two-byte characters and a limit
    // of 3, one character is kept.
    size_t next = pos + std::max<size_t>(1, cp.CharLength(text, pos));
    if (next > max_bytes) break;
    pos = next;
  }
  return text.substr(0, pos);
}

}  // namespace

std::string FormatOption(std::string_view format, const std::vector<FormatValue>& values) {
  const CodePage& cp = CodePage::Current();
  std::string out;
  size_t next_value = 0;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      size_t len = std::max<size_t>(1, cp.CharLength(format, i));
      out.append(format.substr(i, len));
      i += len;
      continue;
    }
    ++i;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    bool left = false;
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    int width = ReadCount(format, i, format);
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = ReadCount(format, i, format);
    }
    if (i >= format.size()) throw MrvError(FormatInvalidMessage(format));
    // Clearing this bit maps "s" to "S" and "d" to "D".
    char type = format[i] & ~0x20;  // upper case for letters
    ++i;
    if (type != 'S' && type != 'D') throw MrvError(FormatInvalidMessage(format));
    if (next_value >= values.size()) throw MrvError(FormatNoArgumentMessage(format));
    const FormatValue& value = values[next_value++];
    if (value.is_text != (type == 'S')) throw MrvError(FormatInvalidMessage(format));
    std::string piece;
    if (type == 'S') {
      piece = precision >= 0 ? std::string(CharPrefix(value.text, static_cast<size_t>(precision)))
                             : value.text;
    } else {
      piece = Decimal(value.number, precision);
    }
    // Width counts bytes and never cuts: "%-6.3d" with -5 gives "-005" and two blanks. The
    // comparison keeps the unsigned subtraction from wrapping.
    size_t pad = static_cast<size_t>(width) > piece.size() ? width - piece.size() : 0;
    if (!left) out.append(pad, ' ');
    out += piece;
    if (left) out.append(pad, ' ');
  }
  return out;
}

}  // namespace mrv
