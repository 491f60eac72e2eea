#pragma once
// Option formatting: a user's option text (editor, viewer, file manager and tool options, the
// make and rebuild templates) is a format whose conversions take the given values left to right.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mrv {

/// One value for FormatOption: a text or an integer.
struct FormatValue {
  FormatValue(std::string t) : is_text(true), text(std::move(t)) {}
  FormatValue(const char* t) : is_text(true), text(t) {}
  FormatValue(std::string_view t) : is_text(true), text(t) {}
  FormatValue(int64_t n) : is_text(false), number(n) {}
  FormatValue(int n) : is_text(false), number(n) {}
  bool is_text;
  std::string text;
  int64_t number = 0;
};

/// Formats an option text. Conversions: "%%" one percent sign; "%s" the next value, which must
/// be a text; "%d" the next value, which must be an integer, in decimal. The conversion letter
/// may be upper case. Between "%" and the letter an optional "-" (left-justify), a width of at
/// most 4 digits (blank padding up to that many bytes) and a precision "." with at most 4
/// digits (for "%d" the minimum number of digits, zero-padded; for "%s" the most bytes taken,
/// never splitting a multibyte character) may stand. Values that no conversion takes are
/// ignored. Everything else after a "%" (a lone "%", any other letter such as "%x", "*", an
/// argument index) and a value of the wrong kind throw MrvError("Format '<format>' invalid or
/// incompatible with argument"); a conversion with no value left throws
/// MrvError("No argument for format '<format>'"). Bytes other than conversions are copied,
/// multibyte characters whole.
std::string FormatOption(std::string_view format, const std::vector<FormatValue>& values);

/// The message texts of the two format errors for a format text.
std::string FormatInvalidMessage(std::string_view format);
std::string FormatNoArgumentMessage(std::string_view format);

}  // namespace mrv
