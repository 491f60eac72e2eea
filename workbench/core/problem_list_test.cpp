/*
 * Checks the reading of single diagnostic lines and the index built over a log. The first test
 * compares ReadProblem with a table of compiler, make, CMake and Python lines. The second feeds a
 * log through the 80-byte assembly and follows it in steps, to see that a cut line becomes one
 * entry and that rows obey the filter. The last walks Step through its starting points and wraps.
 * All run in a fixture that makes UTF-8 the current code page, which ReadProblem takes by default.
 */
#include "core/problem_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/exec_log_buffer.h"
#include "core/line_assembler.h"

namespace mrv {
namespace {

class ProblemListTest : public ::testing::Test {
 protected:
  // The Japanese kind words are converted to the current code page before they are compared, so
  // the page must match the bytes of the test lines.
  void SetUp() override { CodePage::SetCurrent(CodePage::FromName("UTF-8")); }
  void TearDown() override { CodePage::SetCurrent(saved_); }
  // Initialised when the fixture is constructed, before SetUp switches the page, so TearDown puts
  // back the earlier one.
  CodePage saved_ = CodePage::Current();
};

// Lines that start with their place expect the message cut down to the text after it; those with
// the place further in, such as the make, CMake and Python lines, expect the whole line without
// outer blanks.
TEST_F(ProblemListTest, ReadsKindPlaceColumnAndMessageOfRealLines) {
  using K = LineKind;
  struct Row {
    std::string line;
    ProblemInfo want;
  } rows[] = {
      {"greet.c:8:29: error: 'nmae' undeclared (first use in this function); did you mean 'name'?",
       {K::kError, "greet.c", 8, 29,
        "'nmae' undeclared (first use in this function); did you mean 'name'?"}},
      {"hello.c:10:9: warning: unused variable 'repeat' [-Wunused-variable]",
       {K::kWarning, "hello.c", 10, 9, "unused variable 'repeat' [-Wunused-variable]"}},
      {"greet.c:8:29: note: each undeclared identifier is reported only once",
       {K::kNote, "greet.c", 8, 29, "each undeclared identifier is reported only once"}},
      {"src/a.cpp:3:1: fatal error: missing.h: No such file or directory",
       {K::kError, "src/a.cpp", 3, 1, "missing.h: No such file or directory"}},
      {"main.c(27): error C2065: 'x': undeclared identifier",
       {K::kError, "main.c", 27, 0, "error C2065: 'x': undeclared identifier"}},
      {"main.c(27,5): warning C4101: 'y': unreferenced local variable",
       {K::kWarning, "main.c", 27, 5, "warning C4101: 'y': unreferenced local variable"}},
      {"エラー E2451 main.c 27: 未定義のシンボル 'x'",
       {K::kError, "main.c", 27, 0, "エラー E2451 main.c 27: 未定義のシンボル 'x'"}},
      {"a.c:5:3: 警告: 未使用の変数 'i'", {K::kWarning, "a.c", 5, 3, "未使用の変数 'i'"}},
      {"make: *** [Makefile:3: all] Error 1",
       {K::kError, "Makefile", 3, 0, "make: *** [Makefile:3: all] Error 1"}},
      {"CMake Error at CMakeLists.txt:10 (message):",
       {K::kError, "CMakeLists.txt", 10, 0, "CMake Error at CMakeLists.txt:10 (message):"}},
      {"  File \"tool.py\", line 12, in main",
       {K::kNote, "tool.py", 12, 0, "File \"tool.py\", line 12, in main"}},
  };
  for (const Row& r : rows) {
    // The checks below are shared by all rows, so the trace tells which line failed.
    SCOPED_TRACE(r.line);
    ProblemInfo got = ReadProblem(r.line);
    EXPECT_TRUE(MayNameProblem(r.line));  // the cheap test keeps every diagnostic
    EXPECT_EQ(got.kind, r.want.kind);
    EXPECT_EQ(got.file, r.want.file);
    EXPECT_EQ(got.line_no, r.want.line_no);
    EXPECT_EQ(got.column, r.want.column);
    EXPECT_EQ(got.message, r.want.message);
  }
  // Lines that name nothing.
  for (const char* plain : {"", "gcc -c hello.c", "[ 45%] Building C object x.o", "実行結果"}) {
    // ReadProblem does not go through MayNameProblem, so kPlain here is the answer of
    // ClassifyLogLine itself.
    EXPECT_EQ(ReadProblem(plain).kind, LineKind::kPlain) << plain;
  }
  // The first has no digit; the other two have digits but no colon, parenthesis or "line".
  for (const char* skipped :
       {"gcc -c hello.c", "[12/40] Building CXX object a.o", "g++ -O2 -c x.cpp"})
    EXPECT_FALSE(MayNameProblem(skipped)) << skipped;
}

/// A log filled as the runner fills it: the bytes through the 80-byte assembly.
struct AssembledLog {
  ExecLogBuffer log;
  // The callback appends to log, so log is declared first: it is constructed before the assembler
  // and destroyed after it.
  LineAssembler assembler{[this](const LogBatch& b) { log.Append(b); }};
  void Feed(const std::string& bytes) {
    std::string relayed = bytes;
    // Line feeds become carriage returns on the way to the assembler, so the tests can write plain
    // "\n"; the copy leaves the caller's text unchanged.
    for (char& c : relayed)
      if (c == '\n') c = 13;
    assembler.Feed(relayed);
  }
};

TEST_F(ProblemListTest, FollowsTheLogWithCutLinesAsOneEntryAndCounts) {
  AssembledLog a;
  ProblemList list;
  size_t read = 0;
  auto follow = [&] {
    // The last buffer line may still grow, so it is held back until another line follows it.
    // Together with read this hands each line to Add once, in order, as Add requires.
    const size_t complete = a.log.LineCount() - 1;
    list.Add(a.log, read, complete);
    read = complete;
  };
  const std::string long_error =
      "src/engine/module_001/translation_unit_0001.cpp:120:7: error: no matching function for "
      "call to 'frobnicate(const Widget&, int)' and a lot more text after it to need three "
      "pieces";
  // More than two full pieces of 80 bytes, so that a middle piece exists as well.
  ASSERT_GT(long_error.size(), 160u);
  a.Feed("make all\ngcc -c a.c\na.c:1:2: warning: w1\n");
  follow();
  EXPECT_EQ(list.EntryCount(), 1u);
  // The long line's first pieces arrive: they wait for the rest.
  a.Feed(long_error.substr(0, 170));
  follow();
  EXPECT_EQ(list.EntryCount(), 1u);
  a.Feed(long_error.substr(170) + "\na.c:3:1: note: n1\nb.c:9:1: error: e2\n");
  follow();
  ASSERT_EQ(list.EntryCount(), 4u);
  EXPECT_EQ(list.EntryAt(1).line, 3u);  // the first piece of the cut line
  EXPECT_EQ(list.EntryAt(1).kind, LineKind::kError);
  EXPECT_TRUE(a.log.IsCut(3));
  EXPECT_EQ(list.EntryAt(2).line, 6u);
  EXPECT_EQ(list.Count(LineKind::kError), 2u);
  EXPECT_EQ(list.Count(LineKind::kWarning), 1u);
  // The note is counted although the default filter hides it.
  EXPECT_EQ(list.Count(LineKind::kNote), 1u);

  // The default filter shows errors and warnings; the rows follow the filter.
  EXPECT_EQ(list.RowCount(), 3u);
  list.SetKinds(kShowErrors);
  ASSERT_EQ(list.RowCount(), 2u);
  EXPECT_EQ(list.RowEntry(0).line, 3u);
  EXPECT_EQ(list.RowOfLine(6), std::nullopt);  // the note is not shown
  EXPECT_EQ(list.RowOfLine(7), 1u);
  list.SetKinds(kShowAllKinds);
  EXPECT_EQ(list.RowCount(), 4u);
  EXPECT_EQ(list.RowOfLine(6), 2u);
  EXPECT_EQ(list.RowOfLine(4), std::nullopt);  // a later piece is no row of its own

  list.Reset();
  EXPECT_EQ(list.EntryCount(), 0u);
  EXPECT_EQ(list.RowCount(), 0u);
  EXPECT_EQ(list.Count(LineKind::kError), 0u);
  // Reset empties entries, rows and counts but leaves the filter chosen last.
  EXPECT_EQ(list.Kinds(), kShowAllKinds);
}

TEST_F(ProblemListTest, StepsForwardAndBackWithTheWrapAround) {
  ExecLogBuffer log;
  log.Append("a.c:1:1: error: e\r\nplain\r\na.c:3:1: warning: w\r\na.c:4:1: error: e\r\n");
  ProblemList list;
  // The text ends with a line end, so the last buffer line is empty and is left out.
  list.Add(log, 0, log.LineCount() - 1);
  ASSERT_EQ(list.RowCount(), 3u);  // lines 0, 2, 3
  // caret holds a buffer line while current and want are row indexes: caret 2 is the warning in
  // row 1, so forward from it gives row 2.
  struct Row {
    std::optional<size_t> current, caret;
    bool forward;
    size_t want;
    bool wrapped;
  } rows[] = {
      {std::nullopt, std::nullopt, true, 0, false},   // nothing chosen: the first
      {std::nullopt, std::nullopt, false, 2, false},  // or the last
      {0, std::nullopt, true, 1, false},
      {2, std::nullopt, true, 0, true},
      {0, std::nullopt, false, 2, true},
      {std::nullopt, 1, true, 1, false},  // from the caret on a plain line
      {std::nullopt, 1, false, 0, false},
      {std::nullopt, 2, true, 2, false},  // the caret on a diagnostic: the one after it
      {std::nullopt, 3, true, 0, true},
      {std::nullopt, 0, false, 2, true},
  };
  for (const Row& r : rows) {
    bool wrapped = false;
    // Each call states its start afresh; Step keeps no position between calls.
    EXPECT_EQ(list.Step(r.current, r.caret, r.forward, &wrapped), r.want);
    EXPECT_EQ(wrapped, r.wrapped);
  }
  // An empty mask hides every row while the entries stay.
  list.SetKinds(0);
  // Starts as true to show that Step clears the flag even when it finds no row.
  bool wrapped = true;
  EXPECT_EQ(list.Step(std::nullopt, std::nullopt, true, &wrapped), std::nullopt);
  EXPECT_FALSE(wrapped);
}

}  // namespace
}  // namespace mrv
