#include "core/tag_jump.h"

#include <gtest/gtest.h>

#include "core/codepage.h"
#include "core/mrv_error.h"
#include "core/quoting.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

using Args = std::vector<std::string>;

TEST(TagJump, EditorCommandKeepsTheFileOneArgument) {
  struct Row {
    std::string opt;
    std::string file;
    Args args;
  } rows[] = {
      {"/j%d %s", "/p/main.c", {"ed", "/j27", "/p/main.c"}},
      {"+%d %s", "/p/a b \"q\" 100%.c", {"ed", "+27", "/p/a b \"q\" 100%.c"}},
      {"%s", "/p/main.c", {"ed", "/p/main.c"}},
      {"-n", "/p/main.c", {"ed", "-n"}},
      {"-l %d", "/p/main.c", {"ed", "-l", "27"}},
  };
  for (const auto& r : rows) {
    std::string cmd = EditorCommand("ed", r.opt, 27, r.file);
    EXPECT_EQ(SplitCommandLine(cmd), r.args) << cmd;
  }
  EXPECT_EQ(EditorCommand("my ed", "/j%d %s", 3, "/x"), "\"my ed\" /j3 \"/x\"");
  EXPECT_THROW(EditorCommand("ed", "%s /j%d", 3, "/x"), MrvError);
  EXPECT_THROW(EditorCommand("ed", "%s %s", 3, "/x"), MrvError);
}

TEST(TagJump, ToolAndViewerCommandLines) {
  EXPECT_EQ(TagJumpToolCommand("/t/lineleap", "a \"b\".c(3): x", "vi", "+%d %s"),
            "\"/t/lineleap\" \"a \"\"b\"\".c(3): x\" \"vi\" \"+%d %s\"");
  EXPECT_EQ(ViewerCommand("less", "%s", "/h/$Morvane.tmp"), "\"less\" \"/h/$Morvane.tmp\"");
  EXPECT_EQ(LogExportFile("/h/"), "/h/$Morvane.tmp");
  try {
    ViewerCommand("less", "%d", "/h/x");
    ADD_FAILURE();
  } catch (const MrvError& e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
}

TEST(TagJump, DirectJumpResolvesAndTestsTheFile) {
  CodePage saved = CodePage::Current();
  CodePage::SetCurrent(CodePage::FromName("UTF-8"));
  test::TempDir dir;
  std::string root = dir.path().string();
  test::WriteFile(dir.path() / "proj/main.c", "");
  test::WriteFile(dir.path() / "inc/defs.h", "");
  test::WriteFile(dir.path() / "proj/my file.c", "");
  std::filesystem::create_directories(dir.path() / "proj/sub.c");
  std::string home = root + "/proj/";
  struct Row {
    std::string line;
    std::optional<Args> args;
  } rows[] = {
      {"main.c(27): error", Args{"ed", "+27", root + "/proj/main.c"}},
      {"../inc/defs.h(3): note", Args{"ed", "+3", root + "/inc/defs.h"}},
      {root + "/proj/./main.c(12): x", Args{"ed", "+12", root + "/proj/main.c"}},
      {"my file.c (4) : w", Args{"ed", "+4", root + "/proj/my file.c"}},
      {"missing.c(1): x", std::nullopt},
      {"sub.c(1): x", std::nullopt},  // a folder is no file
      {"実行結果", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) {
    auto cmd = DirectTagJumpCommand(r.line, home, "ed", "+%d %s");
    ASSERT_EQ(cmd.has_value(), r.args.has_value()) << r.line;
    if (cmd) {
      EXPECT_EQ(SplitCommandLine(*cmd), *r.args) << r.line;
    }
  }
  // The command line is formed before the file test: a bad option fails even on a non-match.
  EXPECT_THROW(DirectTagJumpCommand("実行結果", home, "ed", "%s %s"), MrvError);
  EXPECT_TRUE(DirectoryExists(home));
  EXPECT_FALSE(DirectoryExists(root + "/proj/main.c"));
  CodePage::SetCurrent(saved);
}

}  // namespace
}  // namespace mrv
