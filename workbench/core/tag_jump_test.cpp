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
      // A NUL byte (pasted text) is part of the name: no file of the name before it opens.
      {std::string("main.c\0.bak(27): error", 22), std::nullopt},
      {std::string("main.c\0.bak:27: error", 21), std::nullopt},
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

TEST(TagJump, MakeFolderFirstThenHomeAndNowhereElse) {
  CodePage saved = CodePage::Current();
  CodePage::SetCurrent(CodePage::FromName("UTF-8"));
  test::TempDir dir;
  std::string root = dir.path().string();
  for (const char* f : {"proj/main.c", "proj/Makefile", "proj/top.h", "proj/sub/main.c",
                        "proj/sub/Makefile", "proj/other/only_here.c", "proj/other/x.c"})
    test::WriteFile(dir.path() / f, "");
  std::string home = root + "/proj/";
  std::string sub = root + "/proj/sub/";
  std::vector<std::string> folders = TagJumpFolders(sub, home);
  ASSERT_EQ(folders, (std::vector<std::string>{sub, home}));
  using T = std::optional<ResolvedTag>;
  struct Row {
    std::string line;
    T in_sub;   // below "Entering directory .../sub"
    T in_home;  // no folder announced
  } rows[] = {
      // The old forms: the make folder's file wins over the home folder's of the same name.
      {"main.c(3): e", ResolvedTag{sub + "main.c", 3}, ResolvedTag{home + "main.c", 3}},
      {"top.h(4): e", ResolvedTag{home + "top.h", 4}, ResolvedTag{home + "top.h", 4}},
      // Added forms, coloured.
      {"\x1b[01m\x1b[Kmain.c:12:5:\x1b[m\x1b[K error: x", ResolvedTag{sub + "main.c", 12},
       ResolvedTag{home + "main.c", 12}},
      {"make[1]: *** [Makefile:7: all] Error 1", ResolvedTag{sub + "Makefile", 7},
       ResolvedTag{home + "Makefile", 7}},
      {"main.c(3,9): e", ResolvedTag{sub + "main.c", 3}, ResolvedTag{home + "main.c", 3}},
      // A name found in neither folder jumps nowhere, even where a file of that name exists.
      {"only_here.c:1: e", std::nullopt, std::nullopt},
      {"x.c(2): e", std::nullopt, std::nullopt},
      // An absolute name stands as it is.
      {root + "/proj/other/x.c:5: e", ResolvedTag{root + "/proj/other/x.c", 5},
       ResolvedTag{root + "/proj/other/x.c", 5}},
      {"a.c: In function 'main':", std::nullopt, std::nullopt},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ResolveLogLine(r.line, folders), r.in_sub) << r.line;
    EXPECT_EQ(ResolveLogLine(r.line, {home}), r.in_home) << r.line;
  }
  auto cmd = DirectTagJumpCommand("make: *** [Makefile:9: all] Error 2", folders, "ed", "+%d %s");
  ASSERT_TRUE(cmd);
  EXPECT_EQ(SplitCommandLine(*cmd), (Args{"ed", "+9", sub + "Makefile"}));
  EXPECT_THROW(DirectTagJumpCommand("main.c:1: e", folders, "ed", "%s %s"), MrvError);

  // Parallel sub-makes: each open folder in turn, then home; the work folder is the one that
  // holds the file.
  std::string other = root + "/proj/other/";
  std::vector<std::string> parallel = TagJumpFolders(std::vector<std::string>{sub, other}, home);
  EXPECT_EQ(parallel, (std::vector<std::string>{sub, other, home}));
  EXPECT_EQ(ResolveLogLine("x.c:4: e", parallel), (ResolvedTag{other + "x.c", 4}));
  EXPECT_EQ(TagJumpWorkFolder("x.c:4: e", parallel), other);
  EXPECT_EQ(TagJumpWorkFolder("main.c:4: e", parallel), sub);
  EXPECT_EQ(TagJumpWorkFolder("top.h:4: e", parallel), sub);  // home's file: the nearest
  EXPECT_EQ(TagJumpWorkFolder("top.h:4: e", {home}), home);
  // Different files of one name in two open folders: no guess. The same file reached from
  // both is no doubt.
  test::WriteFile(other + "Makefile", "");
  bool ambiguous = false;
  EXPECT_EQ(ResolveLogLine("make[1]: *** [Makefile:9: a.o] Error 1", parallel, &ambiguous),
            std::nullopt);
  EXPECT_TRUE(ambiguous);
  EXPECT_EQ(ResolveLogLine("../top.h:2: e", parallel, &ambiguous),
            (ResolvedTag{home + "top.h", 2}));
  EXPECT_FALSE(ambiguous);
  EXPECT_EQ(DirectTagJumpCommand("Makefile:3: *** x", parallel, "ed", "+%d %s"), std::nullopt);

  // A make folder that does not exist, or is the home folder, adds nothing.
  EXPECT_EQ(TagJumpFolders(root + "/gone/", home), (std::vector<std::string>{home}));
  EXPECT_EQ(TagJumpFolders(home, home), (std::vector<std::string>{home}));
  EXPECT_EQ(TagJumpFolders(std::nullopt, home), (std::vector<std::string>{home}));
  CodePage::SetCurrent(saved);
}

TEST(TagJump, ToolEnvironmentNamesTheHomeFolderOnce) {
  std::string block = ToolEnvironmentBlock({"PATH=/bin", "MRVHOME=/old", "MRVHOMEX=1"}, "/p/h/");
  EXPECT_EQ(block, std::string("PATH=/bin\0MRVHOMEX=1\0MRVHOME=/p/h\0\0", 35));
  EXPECT_EQ(ToolEnvironmentBlock({}, "/"), std::string("MRVHOME=/\0\0", 11));
}

TEST(TagJump, ReportsResolveInTheirContext) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  for (const char* f : {"p/c/zlib/zpipe.c", "p/src/main/java/org/x/Main.java", "p/js/a.js",
                        "p/dup/one/u.c", "p/dup/two/u.c", "p/lib/Makefile", "p/Makefile"})
    test::WriteFile(dir.path() / f, "x\n");
  test::WriteFile(dir.path() / "p/lib/Makefile", "all:\n\t$(MAKE) -C BLAS\n\nblas:\n\ttrue\n");
  test::WriteFile(dir.path() / "p/Makefile", "all:\n\ttrue\nclean:\n\trm -f x\n");
  test::WriteFile(dir.path() / "p/c/out/compile_commands.json",
                  "[{\"directory\": \"" + root + "/p/c/out\", \"file\": \"../zlib/zpipe.c\"}]");
  const std::string home = root + "/p/";
  const std::vector<std::string> folders{home};
  TagJumpContext context{{home + "lib/"}, home + "js/a.js", home};
  using T = std::optional<ResolvedTag>;
  struct Row {
    std::string line;
    T place;
  } rows[] = {
      {"    #0 0x55 in def ../zlib/zpipe.c:60", ResolvedTag{home + "c/zlib/zpipe.c", 60}},
      {"\tat org.x.Main.run(Main.java:7)", ResolvedTag{home + "src/main/java/org/x/Main.java", 7}},
      {"  3:1  error  Unexpected var  no-var", ResolvedTag{home + "js/a.js", 3}},
      {"==1==    by 0x1: main (zpipe.c:20)", ResolvedTag{home + "c/zlib/zpipe.c", 20}},
      // Two files of that name: no guess.
      {"==1==    by 0x1: main (u.c:20)", std::nullopt},
      // make's target is looked for where its line lies in its rule: not the home folder's
      // Makefile, whose line 4 is clean's, but lib's.
      {"make[1]: *** [Makefile:5: blas] Error 2", ResolvedTag{home + "lib/Makefile", 5}},
      {"make[1]: *** [Makefile:4: clean] Error 2", ResolvedTag{home + "Makefile", 4}},
      {"make[1]: *** [Makefile:2: blas] Error 2", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(ResolveLogLine(r.line, folders, context), r.place) << r.line;
  // Without its context a row names nothing; the tool works where the name is relative to.
  EXPECT_EQ(ResolveLogLine("  3:1  error  Unexpected var  no-var", folders), std::nullopt);
  EXPECT_EQ(TagJumpWorkFolder("    #0 0x55 in def ../zlib/zpipe.c:60", folders, context),
            home + "c/out/");
  EXPECT_EQ(TagJumpWorkFolder("make[1]: *** [Makefile:5: blas] Error 2", folders, context),
            home + "lib/");
  EXPECT_EQ(ToolEnvironmentBlock({"A=1", "MRVFILE=/old"}, "/h/", "/h/a.js"),
            std::string("A=1\0MRVFILE=/h/a.js\0MRVHOME=/h\0\0", 32));
}

}  // namespace
}  // namespace mrv
