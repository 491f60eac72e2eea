/*
 * Checks ClassifyLogLine against two tables of log lines and their expected kinds. The first test
 * switches the current code page for its rows and puts the former one back at the end; the second
 * leaves the page as it is, since its lines are plain ASCII. Lines that must stay plain stand
 * beside the reports they resemble, such as a time of day or a URL with a port.
 */
#include "core/log_line_kind.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/codepage.h"

namespace mrv {
namespace {

TEST(ClassifyLogLine, KindOfThePlaceNamed) {
  // A copy made before the first SetCurrent, because the page that Current() gives is what the
  // rows change.
  const std::unique_ptr<CodePage> saved = std::make_unique<CodePage>(CodePage::Current());
  using K = LineKind;
  struct Row {
    // The page whose bytes the line is written in; the CP932 rows spell the Japanese words as
    // escaped bytes.
    const char* page;
    const char* line;
    LineKind kind;
  } rows[] = {
      {"UTF-8", "lz4.c:1270:5: warning: unused variable 'x' [-Wunused-variable]", K::kWarning},
      {"UTF-8", "lz4.c:1270:5: error: expected ';' before '}' token", K::kError},
      {"UTF-8", "lz4.c:1270: fatal error: x.h: No such file or directory", K::kError},
      {"UTF-8", "lz4.c:12:3: note: 'error' declared here", K::kNote},  // the first kind word
      {"UTF-8", "error.c:10:5: warning: x", K::kWarning},              // not the file name
      {"UTF-8", "In file included from bench.c:39:", K::kNote},
      {"UTF-8", "                 from lz4hc.c:53:", K::kNote},
      {"UTF-8", "次のファイルから読み込み:  lz4.c:110:", K::kNote},
      {"UTF-8", "lz4.c:1270:5: 警告: 未使用の変数", K::kWarning},
      {"UTF-8", "lz4.c:1270:5: エラー: 期待される", K::kError},
      {"UTF-8", "make[1]: *** [Makefile:178: datagen.o] Error 1", K::kError},
      {"UTF-8", "/usr/bin/ld: /x/bench.c:378: undefined reference to `f'", K::kError},
      {"UTF-8", "CMake Error at googletest/CMakeLists.txt:132 (add_libary):", K::kError},
      {"UTF-8", "CMake Warning at CMakeLists.txt:5 (message):", K::kWarning},
      {"UTF-8", "  File \"/x/tool/run.py\", line 10, in <module>", K::kNote},
      {"UTF-8", "main.c(27): error C2065: 'x': undeclared identifier", K::kError},
      {"UTF-8", "main.c(27,5): warning: x", K::kWarning},
      {"UTF-8", "src\\util.c (12) : warning W8004", K::kWarning},
      {"UTF-8", "エラー E2451 main.c 27: 未定義のシンボル", K::kError},
      {"UTF-8", "警告 W8004 util.c 3: 値が使われていない", K::kWarning},
      {"UTF-8", "foo.c:10: something to look at", K::kNote},  // a place without a kind word
      // No place: left as they are.
      {"UTF-8", "実行結果", K::kPlain},
      {"UTF-8", "", K::kPlain},
      {"UTF-8", "gcc -c -o lz4.o lz4.c", K::kPlain},
      {"UTF-8", "make: *** No rule to make target 'x'.  Stop.", K::kPlain},
      {"UTF-8", "Started at 12:30:45 with error", K::kPlain},
      {"UTF-8", "see https://example.org:443/x for the error", K::kPlain},
      {"UTF-8", "(ExitCode = 2)", K::kPlain},
      {"UTF-8", "エラー E2034 main.c", K::kPlain},
      {"CP932", "\x83\x47\x83\x89\x81\x5B E2451 main.c 27: x", K::kError},  // エラー in CP932
      {"CP932", "lz4.c:12: \x8C\x78\x8D\x90: x", K::kWarning},              // 警告
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // The page has to be set before the call, because the Japanese kind words are compared as
    // bytes of the current page. Going from UTF-8 rows to CP932 rows also tests that the cached
    // words follow the page.
    CodePage::SetCurrent(CodePage::FromName(r.page));
    // EXPECT rather than ASSERT: a failed row does not leave the test, so the page is still
    // restored after the loop.
    EXPECT_EQ(ClassifyLogLine(r.line), r.kind);
  }
  CodePage::SetCurrent(*saved);
}

// ESLint's "13:5" is no place word, as only digits stand before its colon, so that row is left to
// ToolReportPlaces. The leading "E" keeps pytest's line out of the traceback branch, which wants
// "File" as the first word.
TEST(ClassifyLogLine, ReportsOfTestRunnersDebuggersAndLinters) {
  using K = LineKind;
  struct Row {
    std::string line;
    K kind;
  } rows[] = {
      {"thread 'tests::it_adds_two' (13799) panicked at src/lib.rs:12:9:", K::kError},
      {" --> src/main.rs:3:14", K::kNote},
      {"    #0 0x5595c2b40745 in def ../../zlib/zpipe.c:60", K::kNote},
      {"SUMMARY: AddressSanitizer: stack-buffer-overflow ../../zlib/zpipe.c:60 in def", K::kNote},
      {"==21843==    by 0x10988E: main (zpipe.c:202)", K::kNote},
      {"\tat java.base/java.util.ArrayList.get(ArrayList.java:428)", K::kNote},
      {"In scripts/bzdiff line 16:", K::kNote},
      {"   13:5   error    Unexpected var, use let or const instead    no-var", K::kError},
      {"  133:24  warning  Expected '!==' and instead saw '!='         eqeqeq", K::kWarning},
      {"E     File \"/x/py/colour/colorsys.py\", line 75", K::kError},
      // Not reports.
      {"    1 | int util(void) { return missing; }", K::kPlain},
      {"test result: FAILED. 0 passed; 1 failed", K::kPlain},
  };
  for (const Row& r : rows) EXPECT_EQ(ClassifyLogLine(r.line), r.kind) << r.line;
}

}  // namespace
}  // namespace mrv
