/*
 * Checks the diagnostic readers against tables of sample output lines and a small make file. The
 * first test pins the full ordered list from ExtraDiagnosticPlaces; the second repeats the reading
 * with a double-byte code page. The third looks for one expected place among those from
 * ToolReportPlaces, then checks which of them the first function passes on. The last asks
 * LineInRuleOf whether a make file line fits a target, and confirms that a make error line
 * supplies that target. Place equality covers file and line alone, so lookup and target are
 * compared by hand where they matter.
 */
#include "core/diagnostic_forms.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mrv {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in mrv beside
// DiagnosticPlace and not in the unnamed namespace below. The lookup and the target are left out
// of the text, so two places that differ just there print alike.
void PrintTo(const DiagnosticPlace& place, std::ostream* os) {
  *os << place.file << ":" << place.line_no;
}

namespace {

// Passed explicitly so that the results do not hang on CodePage::Current(), the default argument
// of both readers.
const CodePage kUtf8 = CodePage::FromName("UTF-8");

// Number limits show in two rows: "a.c:99999999999" gives nothing because the value passes
// INT32_MAX, while "parse.y:12.5-10" gives 12 because "." may end the digits. "a b: [Makefile:3:
// all]" keeps just the whole-line reading, since the make form wants no blank before ": [".
TEST(DiagnosticForms, ReadingsOfRealToolsLines) {
  using P = DiagnosticPlace;
  // The places are the complete result in order. A prefixed line usually yields two: the reading
  // from the line's start, prefix included, and then the one after the prefix. Both stay, as the
  // caller picks by which file exists.
  struct Row {
    std::string line;
    std::vector<P> places;
  } rows[] = {
      // GNU, with and without a blank after the line's colon, and in CMake's call stack.
      {"lz4.c:1270:5: error: x", {{"lz4.c", 1270}}},
      {"f.c:10:text", {{"f.c", 10}}},
      {"  CMakeLists.txt:7 (include)", {{"CMakeLists.txt", 7}}},
      {"parse.y:12.5-10: error: syntax", {{"parse.y", 12}}},
      {"my dir/a.c:3: e", {{"my dir/a.c", 3}}},
      {"a.c:3x: e", {}},
      {"a.c:99999999999: e", {}},
      {"a.c: In function 'main':", {}},
      // gcc's include chain, C and Japanese.
      {"In file included from ../include/calc.h:4,",
       {{"In file included from ../include/calc.h", 4}, {"../include/calc.h", 4}}},
      {"                 from scale.c:2:", {{"from scale.c", 2}, {"scale.c", 2}}},
      {"次のファイルから読み込み:  lz4.c:110:",
       {{"次のファイルから読み込み:  lz4.c", 110}, {"lz4.c", 110}}},
      {"         次から読み込み:  lz4hc.c:53:",
       {{"次から読み込み:  lz4hc.c", 53}, {"lz4hc.c", 53}}},
      {"    inlined from \u2018put\u2019 at copy.c:10:3:",
       {{"inlined from \u2018put\u2019 at copy.c", 10}, {"copy.c", 10}}},
      // Linkers.
      {"/usr/bin/ld: /x/bench.c:378: undefined reference to `f'",
       {{"/usr/bin/ld: /x/bench.c", 378}, {"/x/bench.c", 378}}},
      {"x86_64-linux-gnu-ld.bfd: m.c:3: e", {{"x86_64-linux-gnu-ld.bfd: m.c", 3}, {"m.c", 3}}},
      {"/usr/bin/ld: /tmp/cc1.o: in function `main':", {}},
      {"gold: m.c:3: e", {{"gold: m.c", 3}}},
      {">>> referenced by main.c:14 (/x/app/main.c:14)",
       {{">>> referenced by main.c", 14}, {"/x/app/main.c", 14}, {"main.c", 14}}},
      {">>> defined at a.c:3", {{">>> defined at a.c", 3}, {"a.c", 3}}},
      {">>>               /tmp/main-e8396b.o:(main)", {}},
      // make.
      {"make[1]: *** [Makefile:178: datagen.o] Error 1",
       {{"make[1]: *** [Makefile", 178}, {"Makefile", 178}}},
      {"make: *** [<builtin>: a.o] Error 1", {}},
      {"make: [Makefile:3: all] Error 2 (ignored)", {{"make: [Makefile", 3}, {"Makefile", 3}}},
      {"a b: [Makefile:3: all]", {{"a b: [Makefile", 3}}},
      {"Makefile:3: *** missing separator.  Stop.", {{"Makefile", 3}}},
      // CMake.
      {"CMake Error at googletest/CMakeLists.txt:132 (add_libary):",
       {{"CMake Error at googletest/CMakeLists.txt", 132}, {"googletest/CMakeLists.txt", 132}}},
      {"CMake Warning (dev) at a.cmake:3 (message):",
       {{"CMake Warning (dev) at a.cmake", 3}, {"a.cmake", 3}}},
      // Python, and the same quoting without the word.
      {"  File \"/x/tool/run.py\", line 10, in <module>", {{"/x/tool/run.py", 10}}},
      {"\"scan.l\", line 5: unrecognized rule", {{"scan.l", 5}}},
      {"  File \"<string>\", line x", {}},
      // Parentheses with a column.
      {"conv.pas(7,20) Error: Identifier not found", {{"conv.pas", 7}}},
      {"src/a b.ts(3,5): error TS2322", {{"src/a b.ts", 3}}},
      {"main.c(27): e", {{"main.c", 27}}},
      {"main.c(27,): e", {}},
      {"f(x)", {}},
      {"", {}},
  };
  for (const auto& r : rows) EXPECT_EQ(ExtraDiagnosticPlaces(r.line, kUtf8), r.places) << r.line;
}

// The names are built through FromUtf8 so that the readers see real CP932 bytes, and the expected
// file is those same bytes, not UTF-8.
TEST(DiagnosticForms, MultibyteCharactersAreNeverSplit) {
  // In CP932 the second byte of 表 is 0x5C and of ソ 0x5C too; neither may be taken for text
  // of its own, and "(" ":" are searched at character starts only.
  CodePage sjis = CodePage::FromName("CP932");
  std::string name = sjis.FromUtf8("表ソ.c");
  EXPECT_EQ(ExtraDiagnosticPlaces(name + ":12: e", sjis),
            (std::vector<DiagnosticPlace>{{name, 12}}));
  EXPECT_EQ(ExtraDiagnosticPlaces(name + "(3,4) e", sjis),
            (std::vector<DiagnosticPlace>{{name, 3}}));
  std::string include = sjis.FromUtf8("次のファイルから読み込み:  ") + name + ":5:";
  // The whole-line reading, with the Japanese words still in its file name, comes first; the
  // reading after the words is last.
  EXPECT_EQ(ExtraDiagnosticPlaces(include, sjis).back(), (DiagnosticPlace{name, 5}));
}

TEST(DiagnosticForms, ReportsOfTestRunnersDebuggersSanitizersAndLinters) {
  using P = PlaceLookup;
  struct Row {
    std::string line;
    std::string file;  // empty: no reading
    int32_t line_no;
    // Compared separately in the loop, because operator== ignores it.
    P lookup;
  } rows[] = {
      {" --> src/main.rs:3:14", "src/main.rs", 3, P::kPath},
      {"   ::: src/lib.rs:9:1", "src/lib.rs", 9, P::kPath},
      {"thread 't' (13799) panicked at tests/x.rs:180:5:", "tests/x.rs", 180, P::kPath},
      {"thread 'main' panicked at 'boom, here', src/main.rs:2:5", "src/main.rs", 2, P::kPath},
      {"             at ./src/eval.rs:118:9", "./src/eval.rs", 118, P::kPath},
      {"test src/lib.rs - add_one (line 385) ... FAILED", "src/lib.rs", 385, P::kPath},
      {"    #0 0x5595c2b40745 in def ../../d/x.c:51:3", "../../d/x.c", 51, P::kPath},
      {"    #1 0x5595c2b41660 in main ../../d/x.c:201", "../../d/x.c", 201, P::kPath},
      {"#2  0x0000555555555845 in f (a=1, b=0x0) at ../../d/x.c:300", "../../d/x.c", 300, P::kPath},
      {"0x000055555555530d in def (level=-1) at x.c:64", "x.c", 64, P::kPath},
      {"SUMMARY: AddressSanitizer: heap-buffer-overflow ../../d/x.c:51 in f", "../../d/x.c", 51,
       P::kPath},
      {"==12==    by 0x10988E: main (x.c:300)", "x.c", 300, P::kBaseName},
      {"==12==    at 0x10988E: main (src/x.c:300)", "src/x.c", 300, P::kPath},
      {"\tat pkg.sub.Class.method(Class.java:126)", "pkg/sub/Class.java", 126, P::kSourcePath},
      {"\tat java.base/java.util.Objects.checkIndex(Objects.java:365)", "java/util/Objects.java",
       365, P::kSourcePath},
      {"\tat pkg.Outer$Inner.run(Outer.java:5)", "pkg/Outer.java", 5, P::kSourcePath},
      {"In scripts/x.sh line 9:", "scripts/x.sh", 9, P::kPath},
      {"E     File \"/x/y.py\", line 20", "/x/y.py", 20, P::kPath},
      {"  166:8  error  Unexpected var  no-var", "", 166, P::kHeaderFile},
      {"   12:1  warning  Missing semicolon  semi", "", 12, P::kHeaderFile},
      // Not reports.
      {"166:8  error  at the start of the line", "", 0, P::kPath},
      {"In scripts/x.sh line nine:", "", 0, P::kPath},
      {"==12==    by 0x48417B4: malloc (in /usr/lib/x.so)", "", 0, P::kPath},
      {"    #4 0x5595c2b40250 in _start (/x/zpipe+0x3250)", "", 0, P::kPath},
  };
  for (const Row& r : rows) {
    std::vector<DiagnosticPlace> places = ToolReportPlaces(r.line, kUtf8);
    // An empty file alone does not mean "no reading": ESLint rows also expect an empty name, and
    // their lookup tells them apart.
    if (r.file.empty() && r.lookup != P::kHeaderFile) {
      EXPECT_TRUE(places.empty()) << r.line;
      continue;
    }
    // A search, not a list comparison, because one line can give several readings. The frame "at
    // pkg.sub.Class.method(Class.java:126)" gives pkg/sub/Class.java and then also
    // "pkg.sub.Class.method(Class.java" from the plain "at F:L" form.
    bool found = false;
    for (const DiagnosticPlace& p : places)
      found = found || (p.file == r.file && p.line_no == r.line_no && p.lookup == r.lookup);
    EXPECT_TRUE(found) << r.line;
  }
  // The further forms take those that name their file in the line, after their own.
  std::vector<DiagnosticPlace> extra = ExtraDiagnosticPlaces(" --> src/main.rs:3:14", kUtf8);
  // Must stop the test here, since back() on an empty vector is undefined.
  ASSERT_FALSE(extra.empty());
  EXPECT_EQ(extra.back(), (DiagnosticPlace{"src/main.rs", 3}));
  for (const DiagnosticPlace& p : ExtraDiagnosticPlaces("  166:8  error  x  no-var", kUtf8))
    EXPECT_FALSE(p.file.empty());
}

TEST(DiagnosticForms, MakesFailedTargetLiesInItsRule) {
  // The numbers at the right are the line numbers used in the table below, so a row added or
  // removed here shifts them.
  const std::string makefile =
      "# parts\n"             // 1
      "all: blas\n"           // 2
      "\n"                    // 3
      ".PHONY: blas clean\n"  // 4
      "clean:\n"              // 5
      "\trm -f *.o\n"         // 6
      "blas:\n"               // 7
      "ifeq ($(V),1)\n"       // 8
      "\t$(MAKE) -C BLAS\n"   // 9
      "endif\n"               // 10
      "%.o: %.c\n"            // 11
      "\t$(CC) -c $<\n"       // 12
      "X = a:b\n"             // 13
      "\techo $(X)\n";        // 14
  struct Row {
    int32_t line_no;
    std::string target;
    bool fits;
  } rows[] = {
      {9, "blas", true}, {6, "blas", false},  {6, "clean", true},
      {12, "x.o", true}, {3, "all", false},   {1, "all", false},
      {14, "x", true},   {40, "blas", false}, {9, "", true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(LineInRuleOf(makefile, r.line_no, r.target), r.fits) << r.line_no << r.target;
  // A suffix rule takes any target; a file that holds no rule tells nothing.
  EXPECT_TRUE(LineInRuleOf(".c:\n\t$(CC) -o $@ $<\n", 2, "prog"));
  // No rows, or rows without a colon, show no rule, so a line number past the end is not held
  // against the file.
  EXPECT_TRUE(LineInRuleOf("", 7, "all"));
  EXPECT_TRUE(LineInRuleOf("x", 8, "all"));
  // make's readings carry their target.
  std::vector<DiagnosticPlace> places =
      ExtraDiagnosticPlaces("make[1]: *** [Makefile:9: blas] Error 2", kUtf8);
  // The target is checked by hand, and among all the readings, because the first one, "make[1]:
  // *** [Makefile", carries none.
  EXPECT_TRUE(std::any_of(places.begin(), places.end(), [](const DiagnosticPlace& p) {
    return p.file == "Makefile" && p.line_no == 9 && p.target == "blas";
  }));
}

}  // namespace
}  // namespace mrv
