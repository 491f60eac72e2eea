/*
 * Checks the exact message texts for programs that cannot start and for programs that end at once,
 * line breaks included. The fixture switches the process-wide code page to UTF-8 for each test, so
 * the UTF-8 literals here can be compared with the results byte for byte.
 */
#include "core/launch_failure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/codepage.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

class LaunchFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { CodePage::SetCurrent(CodePage::FromName("UTF-8")); }
  void TearDown() override { CodePage::SetCurrent(saved_); }
  // Initialised when the fixture is constructed, before SetUp runs, so it holds the code page that
  // TearDown has to put back.
  CodePage saved_ = CodePage::Current();
};

TEST_F(LaunchFailureTest, AProgramThatCannotStartIsNamedWithTheReason) {
  test::TempDir dir;
  test::WriteFile(dir / "plain.txt", "text\n");
  ::chmod((dir / "plain.txt").c_str(), 0644);
  struct Row {
    const char* what;
    std::string program;
    // No value means that the program is found and CheckProgramStarts must return nothing.
    std::optional<std::string> text;
  } rows[] = {
      {"a missing default tool", "/usr/bin/no-such-minicom",
       "ツール１「/usr/bin/no-such-minicom」を起動できません。\r"
       "プログラムが見つかりません (No such file or directory)"},
      {"a file that may not be run", dir / "plain.txt",
       "ツール１「" + (dir / "plain.txt") +
           "」を起動できません。\r"
           "プログラムを実行する権限がありません (Permission denied)"},
      {"a program with its arguments in the box", "sh -e vi",
       "ツール１「sh -e vi」を起動できません。\r"
       "プログラムが見つかりません (No such file or directory)\r"
       "プログラムの欄にはプログラムだけを書き、引数はオプションの欄に書いてください"},
      {"a program on PATH", "sh", std::nullopt},
      {"an empty program is left to the launch", "", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto problem = CheckProgramStarts("ツール１", r.program, dir.path().string(), "/usr/bin:/bin");
    ASSERT_EQ(problem.has_value(), r.text.has_value());
    if (problem) {
      EXPECT_EQ(problem->text, *r.text);
    }
  }
  // An absolute path needs no search list, so a null one still leads to ENOENT.
  EXPECT_EQ(CheckProgramStarts("x", "/usr/bin/no-such", "/", nullptr)->error, ENOENT);
  // A reason without a Japanese text of its own is the system's.
  EXPECT_EQ(StartFailureReason(EDOM), "Numerical argument out of domain");
}

TEST_F(LaunchFailureTest, AnEndAtOnceGivesTheCodeAndForTheOpenerItsMeaning) {
  EXPECT_EQ(EarlyEndText("ファイラ", "xdg-open", 3),
            "ファイラ「xdg-open」は起動してすぐに終了コード 3 で終わりました。\r"
            "xdg-open: 開くためのプログラムがありません（既定のファイラやアプリケーションが設定"
            "されていません）");
  // Code 1 has a meaning for xdg-open, but this program's base name is "edit", so no second line
  // follows.
  EXPECT_EQ(EarlyEndText("エディタ", "/opt/ed/edit", 1),
            "エディタ「/opt/ed/edit」は起動してすぐに終了コード 1 で終わりました。");
}

}  // namespace
}  // namespace mrv
