/*
 * Runs FormatOption over rows that pair a format and its values with the expected outcome, which
 * is either a result text or one of the two MrvError messages. Check compares the full message, so
 * the wording is pinned along with the kind of error. The multibyte test works by switching the
 * current code page, since FormatOption takes no code page argument.
 */
#include "core/option_format.h"

#include <gtest/gtest.h>

#include "core/codepage.h"
#include "core/mrv_error.h"

namespace mrv {
namespace {

enum class Outcome { Ok, Invalid, NoArgument };

struct Row {
  std::string format;
  std::vector<FormatValue> values;
  Outcome outcome;
  std::string expected;  // the result, when Ok
};

void Check(const Row& r) {
  SCOPED_TRACE(r.format);
  try {
    std::string got = FormatOption(r.format, r.values);
    EXPECT_EQ(r.outcome, Outcome::Ok) << "got " << got;
    EXPECT_EQ(got, r.expected);
  } catch (const MrvError& e) {
    // This has to stop the check: for a row marked Ok the conditional below would pick the "No
    // argument" text and report a misleading mismatch.
    ASSERT_NE(r.outcome, Outcome::Ok) << e.what();
    EXPECT_STREQ(e.what(),
                 r.outcome == Outcome::Invalid
                     ? ("Format '" + r.format + "' invalid or incompatible with argument").c_str()
                     : ("No argument for format '" + r.format + "'").c_str());
  }
}

TEST(FormatOption, ConversionsTakeTheValuesLeftToRight) {
  const std::string q = "\"C:\\proj\\main.c\"";
  // Precision counts digits without the sign, so -7 under "%.3d" becomes the four bytes "-007". A
  // "." with no digits is a precision of zero: "%5.s" takes nothing from "abc" and the width then
  // pads to five blanks.
  Row rows[] = {
      {"/j%d %s", {27, q}, Outcome::Ok, "/j27 " + q},
      {"%s", {q}, Outcome::Ok, q},
      {"+%d %s", {0, "\"a b.c\""}, Outcome::Ok, "+0 \"a b.c\""},
      {"-COM2", {q}, Outcome::Ok, "-COM2"},  // unused values are ignored
      {"", {q}, Outcome::Ok, ""},
      {"100%% %s", {"x"}, Outcome::Ok, "100% x"},
      {"make -f %s", {"a%d.mak"}, Outcome::Ok, "make -f a%d.mak"},  // values are not formats
      {"%S %D", {"t", -12}, Outcome::Ok, "t -12"},                  // letters in either case
      {"%-s|", {"ab"}, Outcome::Ok, "ab|"},  // "-" without a width changes nothing
      {"[%5d][%-5d][%.3d]", {42, 42, -7}, Outcome::Ok, "[   42][42   ][-007]"},
      {"[%4s][%-4s][%.2s]", {"ab", "ab", "abc"}, Outcome::Ok, "[  ab][ab  ][ab]"},
      {"%d", {int64_t{-2147483648}}, Outcome::Ok, "-2147483648"},
      {"-P%s -Q%s", {q}, Outcome::NoArgument, ""},
      {"%d", {}, Outcome::NoArgument, ""},
      {"%s /j%d", {27, q}, Outcome::Invalid, ""},  // the first conversion meets the integer
      {"%d", {q}, Outcome::Invalid, ""},           // a tool option with %d
      {"%x", {27}, Outcome::Invalid, ""},
      {"50%", {"x"}, Outcome::Invalid, ""},
      {"% s", {"x"}, Outcome::Invalid, ""},
      {"%*d", {5, 1}, Outcome::Invalid, ""},
      {"%0:s", {"x"}, Outcome::Invalid, ""},
      {"%12345d", {1}, Outcome::Invalid, ""},  // widths are bounded
      {"%-", {"x"}, Outcome::Invalid, ""},
      {"%5.s", {"abc"}, Outcome::Ok, "     "},
  };
  for (const auto& r : rows) Check(r);
}

TEST(FormatOption, MultibyteTextIsCopiedAndCutWhole) {
  CodePage saved = CodePage::Current();
  CodePage::SetCurrent(CodePage::FromName("CP932"));
  // 0x83 0x5C is one character whose second byte is a backslash.
  Check({"\x83\x5C%s", {"x"}, Outcome::Ok, "\x83\x5Cx"});
  // "a" and the two-byte character are exactly three bytes, so both fit.
  Check({"%.3s",
         {"a\x83\x5C"
          "b"},
         Outcome::Ok,
         "a\x83\x5C"});
  // Two bytes would end between lead and trail byte, so the whole character is left out and "a"
  // remains.
  Check({"%.2s",
         {"a\x83\x5C"
          "b"},
         Outcome::Ok,
         "a"});
  // Tests that run later in the same process would otherwise go on under CP932.
  CodePage::SetCurrent(saved);
}

}  // namespace
}  // namespace mrv
