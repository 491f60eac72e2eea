#include "core/log_line_parser.h"

#include <gtest/gtest.h>

#include "core/codepage.h"

namespace mrv {
namespace {

class LogLineParser : public ::testing::Test {
 protected:
  void SetUp() override { CodePage::SetCurrent(CodePage::FromName("UTF-8")); }
  void TearDown() override { CodePage::SetCurrent(saved_); }
  CodePage saved_ = CodePage::Current();
};

struct Row {
  std::string line;
  std::optional<LogLineTag> expected;
};

void CheckRows(const std::vector<Row>& rows) {
  for (const auto& r : rows) {
    auto got = ParseLogLine(r.line);
    EXPECT_EQ(got.has_value(), r.expected.has_value()) << r.line;
    if (got && r.expected) {
      EXPECT_EQ(got->file_name, r.expected->file_name) << r.line;
      EXPECT_EQ(got->line_no, r.expected->line_no) << r.line;
    }
  }
}

TEST_F(LogLineParser, FormsAndTheCasesThatSetItApartFromTheToolsParser) {
  using T = LogLineTag;
  CheckRows({
      {"エラー E2451 main.c 27: Undefined symbol", T{"main.c", 27}},
      {"警告 W8004 util.c 3: never used", T{"util.c", 3}},
      {"main.c(27): error C2065: 'x': undeclared", T{"main.c", 27}},
      {"src\\util.c (12) : warning", T{"src\\util.c", 12}},
      {"main.c(27,5): error", std::nullopt},  // no whole number here
      {"main.c:27: error", std::nullopt},     // no colon form here
      {"main.c:27:5: error: expected ';'", std::nullopt},
      {"エラー E2034 main.c", std::nullopt},  // three words, no parenthesis
      {"実行結果", std::nullopt},
      {"", std::nullopt},
      {"   \t  ", std::nullopt},
      // Hexadecimal line numbers are whole numbers.
      {"main.c($1B): x", T{"main.c", 27}},
      {"main.c(0x1b): x", T{"main.c", 27}},
      {"main.c(X1B): x", T{"main.c", 27}},
      // The file is all text before the first "(", trimmed, blanks kept inside.
      {"  my file.c\t (12) : x", T{"my file.c", 12}},
      {"エラー E1 main.c(4) later", T{"エラー E1 main.c", 4}},
      {"a.c(1) b.c(2)", T{"a.c", 1}},
      {"a.c( +7 )", T{"a.c", 7}},
      {"a.c(-3)", T{"a.c", -3}},
      {"(12) x", std::nullopt},   // "(" is the first byte
      {" (12) x", std::nullopt},  // empty file name
      {"a)b(3)", std::nullopt},   // the first ")" is before the "("
      {"a.c()", std::nullopt},
      {"a.c(3", std::nullopt},
      {"a.c(2147483647)", T{"a.c", 2147483647}},
      {"a.c(2147483648)", std::nullopt},
      {"a.c($FFFFFFFF)", T{"a.c", -1}},
      {"a.c($100000000)", std::nullopt},
      // Quoted words: blanks inside, a doubled quote is one quote, an unclosed one runs on.
      {"エラー E1 \"my dir/a b.c\" 12: x", T{"my dir/a b.c", 12}},
      {"警告 W1 \"a\"\"b.c\" 5:", T{"a\"b.c", 5}},
      {"エラー\tE1\x01main.c\r\n9:", T{"main.c", 9}},  // every control byte separates
      {"エラー E1 \"x.c 3: oops", std::nullopt},       // the quote swallows the rest
      // A compiler message with a bad number fails; the parenthesis form is not tried.
      {"エラー E1 f(3).c 27,5: x", std::nullopt},
      {"エラー E1 f(3).c x: y", std::nullopt},
      {"エラー E1 f(3).c :", std::nullopt},
      {"エラーX E1 f(3).c x: y", T{"エラーX E1 f", 3}},  // first word not exact
      {"エラー E1 \"\" 3:", std::nullopt},               // empty file name
  });
}

TEST_F(LogLineParser, MultibyteCharactersInTheSystemCodePage) {
  CodePage::SetCurrent(CodePage::FromName("CP932"));
  const CodePage& cp = CodePage::Current();
  std::string error = cp.FromUtf8("エラー");
  // 0x95 0x5C ("表") ends in a backslash byte.
  CheckRows({
      {error + " E1 \x95\x5C.c 8:", LogLineTag{"\x95\x5C.c", 8}},
      {"\x95\x5C\\x.c(4): w", LogLineTag{"\x95\x5C\\x.c", 4}},
      {cp.FromUtf8("警告") + " W1 a.c 2:", LogLineTag{"a.c", 2}},
      {"エラー E1 a.c 2:", std::nullopt},  // UTF-8 bytes are not the word in CP932
  });
  // A lead byte takes the next byte with it, even a double quote.
  EXPECT_EQ(SplitLogWords("\"\x95\x22\" b"), (std::vector<std::string>{"\x95\x22", "b"}));
}

TEST_F(LogLineParser, APageWithoutTheFixedWordsMatchesNoCompilerMessage) {
  // Latin-1 cannot write "エラー" or "警告": question marks are no such word.
  CodePage::SetCurrent(CodePage::FromName("ISO-8859-1"));
  CheckRows({
      {"??? E1 a.c 3:", std::nullopt},
      {"?? W1 a.c 3:", std::nullopt},
      {"a.c(3): x", LogLineTag{"a.c", 3}},
  });
}

TEST_F(LogLineParser, WholeNumbersAsValReadsThem) {
  struct N {
    std::string text;
    std::optional<int32_t> value;
  } rows[] = {
      {"27", 27},
      {"  27", 27},
      {"+27", 27},
      {"-27", -27},
      {"007", 7},
      {"0", 0},
      {"$1f", 31},
      {"0X1F", 31},
      {"x10", 16},
      {"$7FFFFFFF", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"27 ", std::nullopt},
      {"27,5", std::nullopt},
      {"\t27", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$g", std::nullopt},
      {"-$1", std::nullopt},
      {"1e3", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(ReadWholeNumber(r.text), r.value) << r.text;
}

}  // namespace
}  // namespace mrv
