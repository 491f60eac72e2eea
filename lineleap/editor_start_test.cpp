/*
 * Runs five helpers of the editor start over tables of inputs and expected results: filling an
 * option template, splitting text at blanks, checking a file name, finding a program and reading a
 * jump target from a build line. The first two work on text alone, while the other three meet real
 * files in a temporary folder. The last test also changes the current folder, which the whole
 * process shares, and puts it back at its end.
 */
#include "lineleap/editor_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/test_support.h"

namespace mrv::lineleap {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The characters %d anywhere in the template, even inside %%d, decide the values: with them the
// line number comes first and the file second, without them the file is the only value. So %5d %s
// is refused because %5d meets the file name, while %%d %05d %s gives %d 00027 m.c.
TEST(FormatEditorArgument, PrintfRulesWithTypedValues) {
  const std::optional<std::string> refused;
  struct Row {
    std::string tmpl;
    int line_no;
    std::string file;
    // A refusal is nullopt, which differs from an empty result: the empty template succeeds and
    // gives an empty string.
    std::optional<std::string> out;
  } rows[] = {
      {"+%d %s", 27, "main.c", "+27 main.c"},
      {"/j%d %s", 27, "main.c", "/j27 main.c"},
      {"-l %d %s", -3, "a b", "-l -3 a b"},
      {"%s", 27, "main.c", "main.c"},
      {"--new-window", 27, "main.c", "--new-window"},
      {"", 27, "main.c", ""},
      {"%d", 27, "main.c", "27"},
      {"100%% %d %s", 27, "m.c", "100% 27 m.c"},
      {"%d|%-8s|", 27, "main.c", "27|main.c  |"},
      {"%%d %05d %s", 27, "m.c", "%d 00027 m.c"},
      {"%%d|% d|%s", 27, "m.c", "%d| 27|m.c"},
      {"%%d|%+i|%s", 27, "m.c", "%d|+27|m.c"},
      {"%.3s", 27, "main.c", "mai"},
      {"%.99999999999999999999s", 27, "main.c", "main.c"},
      {"%%d %#x %s", 255, "m.c", "%d 0xff m.c"},
      {"%%d %u", -1, "m.c", "%d 4294967295"},
      {"%d %x", 27, "m.c", refused},
      {"%%d %+x", 27, "m.c", refused},
      // Conversions that do not fit the values, or are not printf's plain ones, are refused.
      {"%s %d", 27, "main.c", refused},
      {"%%d %s", 27, "main.c", refused},
      {"%5d %s", 27, "main.c", refused},
      {"%d %s %s", 27, "main.c", refused},
      {"%s %s", 27, "main.c", refused},
      {"%ld %s", 27, "main.c", refused},
      {"%d %n", 27, "main.c", refused},
      {"%*d %s", 27, "main.c", refused},
      {"%d %1$s", 27, "main.c", refused},
      {"%d %c", 27, "main.c", refused},
      {"%#s", 27, "main.c", refused},
      {"%0s", 27, "main.c", refused},
      {"%q", 27, "main.c", refused},
      {"abc%", 27, "main.c", refused},
      {"%d%", 27, "main.c", refused},
      // At most 271 bytes.
      {std::string(271, 'a'), 1, "m.c", std::string(271, 'a')},
      {std::string(272, 'a'), 1, "m.c", refused},
      {std::string(12, 'a') + "%s", 1, std::string(259, 'f'),
       std::string(12, 'a') + std::string(259, 'f')},
      {std::string(13, 'a') + "%s", 1, std::string(259, 'f'), refused},
      {"%d%270s", 1, "m.c", "1" + std::string(267, ' ') + "m.c"},
      {"%d%271s", 1, "m.c", refused},
      {"%d %99999999999999999999s", 1, "m.c", refused},
      {"%%d %.99999999999999999999d", 1, "m.c", refused},
  };
  // The limit counts the finished text: 12 letters and a 259-byte name make 271 and pass, 13
  // letters make 272 and fail. A huge precision on %s just leaves the name whole, but on %d it
  // asks for that many digits and is refused.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tmpl);
    EXPECT_EQ(FormatEditorArgument(r.tmpl, r.line_no, r.file), r.out);
  }
}

// Runs of spaces give no empty arguments, and quotes do not hold words together: "set ft=c" comes
// out as two arguments with the quote marks still on them.
TEST(SplitAtBlanks, BlanksOnlyQuotesAndTabsAreBytes) {
  struct Row {
    const char* text;
    Args args;
  } rows[] = {
      {"+27 main.c", {"+27", "main.c"}},
      {"  a   b  ", {"a", "b"}},
      {"", {}},
      {"   ", {}},
      {"a\tb.c", {"a\tb.c"}},
      {"-c \"set ft=c\" a\"b.c", {"-c", "\"set", "ft=c\"", "a\"b.c"}},
  };
  for (const auto& r : rows) EXPECT_EQ(SplitAtBlanks(r.text), r.args) << r.text;
}

TEST(FindJumpFile, RegularVisibleFilesThroughGlob) {
  test::TempDir dir;
  test::WriteFile(dir / "main.c", "x");
  test::WriteFile(dir / ".hidden.c", "x");
  test::WriteFile(dir / "sub/inner.c", "x");
  // Only the last part of a path counts as hidden, so a visible file inside a dot folder is found.
  test::WriteFile(dir / ".dotdir/seen.c", "x");
  // Read as a pattern this name would match br1.c, which does not exist, so finding it needs a
  // check of the literal name too.
  test::WriteFile(dir / "br[1].c", "x");
  // The backslash is an ordinary character in patterns as well: if it escaped the star, back\*
  // would find nothing here.
  test::WriteFile(dir / "back\\slash.c", "x");
  fs::create_directory(dir / "folder.c");
  fs::create_symlink("main.c", dir / "link.c");
  fs::create_symlink("gone.c", dir / "dangling.c");
  // The link's own name decides visibility, not the name of its hidden target.
  fs::create_symlink(".hidden.c", dir / "shown.c");
  // A FIFO is visible and exists but is not a regular file, so existence alone must not be enough.
  ASSERT_EQ(mkfifo((dir / "fifo.c").c_str(), 0600), 0);
  struct Row {
    std::string name;
    bool found;
  } rows[] = {
      {dir / "main.c", true},
      {dir / ".hidden.c", false},
      {dir / "sub", false},
      {dir / "folder.c", false},
      {dir / "sub/inner.c", true},
      {dir / ".dotdir/seen.c", true},
      {dir / "ma*.c", true},
      {dir / "*.h", false},
      {dir / ".hid*", false},
      {dir / "su?", false},
      {dir / "fold*", false},
      {dir / "s*/i*.c", true},
      {dir / "link.c", true},
      {dir / "dangling.c", false},
      {dir / "shown.c", true},
      {dir / "fifo.c", false},
      {dir / "br[1].c", true},
      {dir / "br[0-9].c", false},
      {dir / "back\\slash.c", true},
      {dir / "back\\*", true},
      {dir / "main.c/", false},
      {dir / "gone.c", false},
      {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(FindJumpFile(r.name), r.found) << r.name;
}

TEST(FindProgram, FolderSeparatorOrCurrentFolderThenPath) {
  test::TempDir dir;
  auto make = [&](const std::string& name, bool executable) {
    test::WriteFile(dir / name, "#!/bin/sh\n");
    // Setting the mode outright leaves a non-executable file with no execute bit for anyone.
    fs::permissions(dir / name, executable ? fs::perms::owner_all : fs::perms::owner_read);
  };
  make("bin1/tool", true);
  make("bin2/tool", true);
  make("bin1/plain", false);
  make("bin2/plain", true);
  // A folder normally carries execute bits, so a check of those alone would stop here instead of
  // going on to bin2.
  fs::create_directories(dir / "bin1/dirprog");
  make("bin2/dirprog", true);
  // The missing middle folder must be passed over without ending the search.
  std::string path_list = dir / "bin1" + ":" + dir / "nowhere" + ":" + dir / "bin2";
  struct Row {
    std::string name;
    std::string found;
  } rows[] = {
      {"tool", dir / "bin1/tool"},
      {"plain", dir / "bin2/plain"},
      {"dirprog", dir / "bin2/dirprog"},
      {"none", ""},
      {"", ""},
      {"rel/ed", "rel/ed"},
      {dir / "bin1/plain", dir / "bin1/plain"},
  };
  // A name with a slash comes back unchanged and unchecked: rel/ed does not exist and bin1/plain
  // is not executable, yet both are returned.
  for (const auto& r : rows) EXPECT_EQ(FindProgram(r.name, path_list.c_str()), r.found) << r.name;
  // A null list, which is what getenv gives for an unset PATH, still has to find the shell.
  EXPECT_EQ(FindProgram("sh", nullptr), "/bin/sh");
}

TEST(FindJumpPlace, CurrentFolderThenHomeLiteralNamesOnly) {
  test::TempDir dir;
  test::WriteFile(dir / "home/main.c", "x");
  test::WriteFile(dir / "home/top.h", "x");
  test::WriteFile(dir / "home/.hidden.c", "x");
  test::WriteFile(dir / "home/sub/main.c", "x");
  test::WriteFile(dir / "home/sub/Makefile", "x");
  const std::string home = dir / "home";
  fs::path saved = fs::current_path();
  // main.c now exists both here and in the home folder, so a result without the home prefix proves
  // that the current folder is tried first.
  fs::current_path(home + "/sub");
  using P = std::optional<JumpPlace>;
  struct Row {
    std::string line;
    P place;
  } rows[] = {
      // The tool's own forms, found in the current folder, as the tool has always named them.
      {"main.c:3: e", JumpPlace{"main.c", 3}},
      {"ma*.c(4): e", JumpPlace{"ma*.c", 4}},
      // Not here: the home folder, joined to it.
      {"top.h:5: e", JumpPlace{home + "/top.h", 5}},
      {"top.h(6): e", JumpPlace{home + "/top.h", 6}},
      // The further forms, on the line without its control sequences.
      {"\x1b[01m\x1b[Kmain.c:7:2:\x1b[m\x1b[K error", JumpPlace{"main.c", 7}},
      {"make[1]: *** [Makefile:8: all] Error 1", JumpPlace{"Makefile", 8}},
      {"In file included from top.h:9,", JumpPlace{home + "/top.h", 9}},
      {"  File \"main.c\", line 10, in <module>", JumpPlace{"main.c", 10}},
      {"main.c:11:text", JumpPlace{"main.c", 11}},
      // Patterns, hidden files and names found nowhere give nothing.
      {"In file included from ma*.c:1,", std::nullopt},
      {"In file included from .hidden.c:1,", std::nullopt},
      {"other.c:1: e", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(FindJumpPlace(r.line, home.c_str()), r.place) << r.line;
  // Without a home folder, only the current one.
  EXPECT_EQ(FindJumpPlace("top.h:5: e", nullptr), std::nullopt);
  EXPECT_EQ(FindJumpPlace("main.c:5: e", ""), (JumpPlace{"main.c", 5}));
  // A name too long for the tool's buffer is refused in every form.
  std::string longname;
  // Ten parts of 31 characters and the final f.c make 313 characters, with each single part short
  // enough for the file system.
  for (int k = 0; k < 10; ++k) longname += std::string(30, 'd') + "/";
  longname += "f.c";
  // The file really exists under the folder passed as home below, so the refusal comes from the
  // length and not from a missing file.
  test::WriteFile(dir / longname, "x");
  EXPECT_EQ(FindJumpPlace("In file included from " + longname + ":1,", (dir / "").c_str()),
            std::nullopt);
  // The checks since the change of folder are EXPECTs, which carry on after a failure; a failing
  // ASSERT there would return early and skip this.
  fs::current_path(saved);
}

}  // namespace
}  // namespace mrv::lineleap
