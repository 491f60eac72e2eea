/*
 * Runs ExtraDiagnosticPlaces over sample lines of compilers, linkers, make, CMake and Python and
 * compares the full list of candidates, order included. Many rows expect two entries: the plain
 * reading, which still has the tool's words in front of the file name, and then the one with those
 * words removed. A second test repeats a few forms in CP932, where the second byte of a character
 * can equal an ASCII one.
 */
#include "core/diagnostic_forms.h"

#include <gtest/gtest.h>

namespace mrv {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// DiagnosticPlace and not in the unnamed one below. Failures then show "lz4.c:1270" instead of raw
// bytes.
void PrintTo(const DiagnosticPlace& place, std::ostream* os) {
  *os << place.file << ":" << place.line_no;
}

namespace {

// A fixed code page keeps the results independent of CodePage::Current(), the default argument.
const CodePage kUtf8 = CodePage::FromName("UTF-8");

TEST(DiagnosticForms, ReadingsOfRealToolsLines) {
  using P = DiagnosticPlace;
  struct Row {
    std::string line;
    // An empty list means that no form may match. "gold: m.c:3: e" has one entry because "gold" is
    // neither "ld" nor ends in "-ld", and "a b: [Makefile:3: all]" has one because a blank before
    // the colon rules out make's form.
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

TEST(DiagnosticForms, MultibyteCharactersAreNeverSplit) {
  // In CP932 the second byte of 表 is 0x5C and of ソ 0x5C too; neither may be taken for text
  // of its own, and "(" ":" are searched at character starts only.
  CodePage sjis = CodePage::FromName("CP932");
  std::string name = sjis.FromUtf8("表ソ.c");
  // The extra parentheses around the expected vector keep the macro from splitting its argument at
  // the comma inside the braces.
  EXPECT_EQ(ExtraDiagnosticPlaces(name + ":12: e", sjis),
            (std::vector<DiagnosticPlace>{{name, 12}}));
  // No colon stands in this line, so the result comes from the parenthesised form alone.
  EXPECT_EQ(ExtraDiagnosticPlaces(name + "(3,4) e", sjis),
            (std::vector<DiagnosticPlace>{{name, 3}}));
  std::string include = sjis.FromUtf8("次のファイルから読み込み:  ") + name + ":5:";
  // Only the last candidate is compared; the one before it still carries the Japanese words in its
  // file name.
  EXPECT_EQ(ExtraDiagnosticPlaces(include, sjis).back(), (DiagnosticPlace{name, 5}));
}

}  // namespace
}  // namespace mrv
