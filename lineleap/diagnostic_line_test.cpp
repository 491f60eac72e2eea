#include "lineleap/diagnostic_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace mrv::lineleap {
namespace {

struct Parsed {
  int result;
  std::string file;
  int line_no;
};

Parsed Parse(std::string_view line, const CodePage& cp, size_t size = kFileBufferSize) {
  char buf[kFileBufferSize];
  int line_no = INT_MIN + 7;
  int r = parseDiagnosticLine(line, buf, size, line_no, cp);
  return {r, r == 0 ? std::string(buf) : std::string(), r == 0 ? line_no : 0};
}

constexpr int kFail = -1;

// Lines are written in UTF-8 and run in UTF-8 and in CP932, converted to each.
struct FormRow {
  const char* line;
  int result;
  const char* file;
  int line_no;
};
const FormRow kRows[] = {
    // The worked examples.
    {"エラー E2451 main.c 27: 未定義のシンボル", 0, "main.c", 27},
    {"警告 W8004 util.c 3: 使われていない", 0, "util.c", 3},
    {"main.c(27): error C2065: 'x'", 0, "main.c", 27},
    {"..\\src\\util.c(3,14) : warning C4101", 0, "..\\src\\util.c", 3},
    {"main.c(abc)", 0, "main.c", 0},
    {"main.c:27: warning: unused", 0, "main.c", 27},
    {"main.c:27:5: error: expected", 0, "main.c", 27},
    {"x(main.c:12:", 0, "main.c", 12},
    {"File main.c:", 0, "main.c", 1},
    {"File: main.c:", 0, "main.c", 1},
    {"2006/10/14  14:07  12,345 main.c", 0, "main.c", 1},
    {"-a-- 12345 2006-10-14 14:07 main.c", 0, "main.c", 1},
    // Nothing to split.
    {"", kFail, "", 0},
    {"     ", kFail, "", 0},
    // Compiler message: three words fall through to the later forms; the number as atol reads.
    {"エラー E2034 main.c", kFail, "", 0},
    {"エラー E2034 main.c(5):", kFail, "", 0},
    {"エラー E2451 main.c x:", 0, "main.c", 0},
    {"エラー E2451 main.c 27,5:", 0, "main.c", 27},
    {"エラー E2451 main.c :", kFail, "", 0},
    {"エラー", kFail, "", 0},
    {"エラー: E1 main.c 4:", kFail, "", 0},
    // Parenthesis and colon forms look at the head word only.
    {"C:\\src\\main.c:27: error", 0, "C", 0},
    {"main.c(12", kFail, "", 0},
    {"main.c( 12)", kFail, "", 0},
    {"main.c(\t12)", 0, "main.c", 12},
    {"main.c(-3)", 0, "main.c", -3},
    {"main.c(+4x)", 0, "main.c", 4},
    {"(12)", 0, "", 12},
    {"main.c\t(5): x", 0, "main.c\t", 5},
    {"表示.c(8): 表", 0, "表示.c", 8},
    {"   main.c:3: x", 0, "main.c", 3},
    {"make: *** [all] Error 1", kFail, "", 0},
    {"main.c:27:\terror", kFail, "", 0},
    {"main.c:27", kFail, "", 0},
    {"main.c::", kFail, "", 0},
    {"main.c:::", 0, "main.c", 0},
    {":7:", 0, "", 7},
    {"src/main.c:9:", 0, "src/main.c", 9},
    // Header form, also with a head shortened by step 3.
    {"File :", kFail, "", 0},
    {"File", kFail, "", 0},
    {"Files main.c:", kFail, "", 0},
    {"a(File main.c:", 0, "main.c", 1},
    // Listing forms; the head shortened by step 4 counts.
    {"2006/10/14:  14:07 a b", 0, "b", 1},
    {"2006/10/14 14:07 12,345", kFail, "", 0},
    {"2006-10-14 14:07 12,345 main.c", kFail, "", 0},
    {"-a-- 12345 2006/10/14 14:07 main.c", kFail, "", 0},
    {"-a--- 12345 2006-10-14 14:07 main.c", kFail, "", 0},
    // A sixth and later words never count.
    {"-a-- 1 2006-10-14 14:07 main.c (3): more", 0, "main.c", 1},
    {"File x y z w main.c:", kFail, "", 0},
    {"abcd 1 2 3 4 2006-10-14 14:07 x", kFail, "", 0},
    // Numbers beyond 32 bits saturate instead of wrapping.
    {"main.c(2147483647)", 0, "main.c", INT_MAX},
    {"main.c(2147483648)", 0, "main.c", INT_MAX},
    {"main.c(4294967297)", 0, "main.c", INT_MAX},
    {"main.c(99999999999999999999999999)", 0, "main.c", INT_MAX},
    {"main.c(-2147483648)", 0, "main.c", INT_MIN},
    {"main.c(-99999999999)", 0, "main.c", INT_MIN},
};

TEST(ParseDiagnosticLine, FormsAndEdgeCasesInEachCodePage) {
  for (const char* name : {"UTF-8", "CP932"}) {
    CodePage cp = CodePage::FromName(name);
    for (const auto& r : kRows) {
      std::string line = cp.FromUtf8(r.line);
      SCOPED_TRACE(std::string(name) + ": " + r.line);
      Parsed p = Parse(line, cp);
      ASSERT_EQ(p.result, r.result);
      if (r.result == 0) {
        EXPECT_EQ(p.file, cp.FromUtf8(r.file));
        EXPECT_EQ(p.line_no, r.line_no);
      }
    }
  }
}

TEST(ParseDiagnosticLine, FixedWordsAreComparedInTheCodePageBytes) {
  CodePage utf8 = CodePage::FromName("UTF-8");
  CodePage cp932 = CodePage::FromName("CP932");
  // Shift-JIS "エラー" is a compiler message only under CP932, and UTF-8 "エラー" only under UTF-8.
  EXPECT_EQ(Parse("\x83\x47\x83\x89\x81\x5b E1 a.c 4:", cp932).file, "a.c");
  EXPECT_EQ(Parse("\x83\x47\x83\x89\x81\x5b E1 a.c 4:", utf8).result, kFail);
  EXPECT_EQ(Parse("エラー E1 a.c 4:", cp932).result, kFail);
  // A page that cannot write the word does not take its replacement "???" for it.
  CodePage latin1 = CodePage::FromName("ISO-8859-1");
  EXPECT_EQ(Parse("??? E1 a.c 4:", latin1).result, kFail);
  EXPECT_EQ(Parse("a.c:4:", latin1).file, "a.c");
}

TEST(ParseDiagnosticLine, FileNameThatDoesNotFitRejectsTheLineAndStaysInTheBuffer) {
  CodePage cp = CodePage::FromName("UTF-8");
  struct Row {
    size_t name_length;
    size_t size;
    int result;
  } rows[] = {{259, 260, 0}, {260, 260, kFail}, {5000, 260, kFail}, {0, 1, 0},
              {1, 1, kFail}, {0, 0, kFail},     {3, 4, 0},          {4, 4, kFail}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.name_length) + " in " + std::to_string(r.size));
    for (const char* form : {"(7): x", ":7: x"}) {
      std::string line = std::string(r.name_length, 'n') + form;
      char buf[300];
      std::memset(buf, '#', sizeof buf);
      int line_no = 0;
      ASSERT_EQ(parseDiagnosticLine(line, buf, r.size, line_no, cp), r.result) << form;
      for (size_t i = r.size; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "byte " << i;
      if (r.result == 0) {
        EXPECT_EQ(std::string(buf), std::string(r.name_length, 'n'));
        EXPECT_EQ(line_no, 7);
      }
    }
  }
}

TEST(ParseDiagnosticLine, ManyWordsOddBytesAndNul) {
  CodePage cp = CodePage::FromName("UTF-8");
  std::string words;
  for (int i = 0; i < 5000; ++i) words += " w";
  EXPECT_EQ(Parse("main.c:3:" + words, cp).file, "main.c");
  EXPECT_EQ(Parse("x" + words + " 2006-10-14 14:07 main.c", cp).result, kFail);
  // Invalid UTF-8 is only bytes to the parser.
  Parsed odd = Parse("\xe3\x82\xff(2):", cp);
  EXPECT_EQ(odd.file, "\xe3\x82\xff");
  EXPECT_EQ(odd.line_no, 2);
  // A NUL ends the line, as it ends a command-line argument.
  EXPECT_EQ(Parse(std::string("main.c\0:3:", 10), cp).result, kFail);
  EXPECT_EQ(Parse(std::string("main.c:3:\0x", 11), cp).file, "main.c");
}

TEST(ReadLeadingNumber, ReadsAsAtolWithSaturation) {
  struct Row {
    const char* text;
    int value;
  } rows[] = {{"27", 27},
              {"27:", 27},
              {"  \t\n\v\f\r-5x", -5},
              {"+3", 3},
              {"", 0},
              {"abc", 0},
              {"- 5", 0},
              {"+-5", 0},
              {"007", 7},
              {"2147483647", INT_MAX},
              {"2147483648", INT_MAX},
              {"-2147483648", INT_MIN},
              {"-2147483649", INT_MIN},
              {"18446744073709551617", INT_MAX},
              {"-000000000000000000000000000012", -12}};
  for (const auto& r : rows) EXPECT_EQ(ReadLeadingNumber(r.text), r.value) << r.text;
}

}  // namespace
}  // namespace mrv::lineleap
