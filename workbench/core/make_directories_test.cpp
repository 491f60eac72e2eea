#include "core/make_directories.h"

#include <gtest/gtest.h>

#include "core/exec_log_buffer.h"
#include "core/tag_jump.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

const CodePage kUtf8 = CodePage::FromName("UTF-8");

TEST(MakeDirectories, ReadsMakesAndNinjasAnnouncementsInEnglishAndJapanese) {
  using M = std::optional<MakeDirectoryMessage>;
  struct Row {
    std::string line;
    M message;
  } rows[] = {
      {"make[1]: Entering directory '/x/lib'", MakeDirectoryMessage{true, "/x/lib", 1}},
      {"make[12]: Leaving directory '/x/a b'", MakeDirectoryMessage{false, "/x/a b", 12}},
      {"make: Entering directory `/old/style'", MakeDirectoryMessage{true, "/old/style", 0}},
      {"/usr/bin/gmake[2]: Entering directory '/x/it's'", MakeDirectoryMessage{true, "/x/it's", 2}},
      {"ninja: Entering directory `build'", MakeDirectoryMessage{true, "build", 0}},
      {"make[1]: ディレクトリ '/x/lib' に入ります", MakeDirectoryMessage{true, "/x/lib", 1}},
      {"make: ディレクトリ '/x/app'\u3000に入ります", MakeDirectoryMessage{true, "/x/app", 0}},
      {"make[1]: ディレクトリ '/x/lib' から出ます", MakeDirectoryMessage{false, "/x/lib", 1}},
      {"make[x]: Entering directory '/x'", std::nullopt},
      // Not announcements.
      {"make[1]: Entering directory ''", std::nullopt},
      {"make[1]: Entering directory /x/lib", std::nullopt},
      {"echo make: Entering directory '/x'", std::nullopt},
      {"Entering directory '/x'", std::nullopt},
      {"make[1]: ディレクトリ '/x' を作ります", std::nullopt},
      {"make[1]: *** [Makefile:3: all] Error 1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows)
    EXPECT_EQ(ReadMakeDirectoryMessage(r.line, kUtf8), r.message) << r.line;
  // A page that cannot write the Japanese words reads only the English ones.
  CodePage latin = CodePage::FromName("ISO-8859-1");
  EXPECT_FALSE(ReadMakeDirectoryMessage("make: ?????? '/x' ?????", latin));
  EXPECT_TRUE(ReadMakeDirectoryMessage("make: Entering directory '/x'", latin));
}

// The open folder above the last line of text (lines fed from the bottom up).
std::optional<std::string> FolderAboveEnd(const std::vector<std::string>& lines,
                                          std::string_view home = "/home/p/") {
  MakeDirectoryScan scan(kUtf8);
  for (size_t k = lines.size(); k-- > 0;)
    if (scan.Feed(lines[k])) break;
  return scan.Folder(home);
}

TEST(MakeDirectories, TheNearestFolderStillOpenAboveTheLine) {
  using Lines = std::vector<std::string>;
  struct Row {
    Lines lines;
    std::optional<std::string> folder;
  } rows[] = {
      {{"cc -c a.c"}, std::nullopt},
      {{"make[1]: Entering directory '/p/lib'", "a.c:1: e"}, "/p/lib/"},
      // Closed again: the home folder.
      {{"make[1]: Entering directory '/p/lib'", "make[1]: Leaving directory '/p/lib'"},
       std::nullopt},
      // Nested: the inner one closed, the outer still open.
      {{"make[1]: Entering directory '/p/a'", "make[2]: Entering directory '/p/a/b'",
        "make[2]: Leaving directory '/p/a/b'", "x"},
       "/p/a/"},
      {{"make[1]: Entering directory '/p/a'", "make[2]: Entering directory '/p/a/b'", "x"},
       "/p/a/b/"},
      // Parallel makes interleave; a Leaving closes its own folder's Entering.
      {{"make[1]: Entering directory '/p/a'", "make[1]: Entering directory '/p/b'",
        "make[1]: Leaving directory '/p/a'", "x"},
       "/p/b/"},
      // Relative (ninja -C): within the folder open above, else home.
      {{"ninja: Entering directory `build'"}, "/home/p/build/"},
      {{"make: Entering directory '/p/sub'", "ninja: Entering directory `out/../b'"}, "/p/sub/b/"},
      // Japanese and English mixed.
      {{"make[1]: ディレクトリ '/p/ja' に入ります", "make[2]: Entering directory '/p/ja/x'",
        "make[2]: ディレクトリ '/p/ja/x' から出ます"},
       "/p/ja/"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(FolderAboveEnd(r.lines), r.folder) << r.lines.back();
  }
}

TEST(MakeDirectories, ParallelSubMakesStillOpenFollowTheNearest) {
  auto folders = [](const std::vector<std::string>& lines) {
    MakeDirectoryScan scan(kUtf8);
    for (size_t k = lines.size(); k-- > 0;)
      if (scan.Feed(lines[k])) break;
    return scan.Folders("/h/");
  };
  using Lines = std::vector<std::string>;
  // make -j: app and lib both open, lib announced last; a deeper sub-make of app counts too.
  EXPECT_EQ(
      folders({"make[1]: Entering directory '/p/app'", "make[2]: Entering directory '/p/app/x'",
               "make[1]: Entering directory '/p/lib'", "main.c:1: e"}),
      (Lines{"/p/lib/", "/p/app/x/", "/p/app/"}));
  // Closed siblings and the parent above are not candidates.
  EXPECT_EQ(folders({"make[1]: Entering directory '/p/a'", "make[2]: Entering directory '/p/a/old'",
                     "make[2]: Leaving directory '/p/a/old'",
                     "make[2]: Entering directory '/p/a/new'", "x"}),
            (Lines{"/p/a/new/"}));
  EXPECT_EQ(
      folders({"make[1]: Entering directory '/q'", "make: Entering directory '/p'",
               "make[1]: Entering directory '/p/b'", "make[1]: Entering directory '/p/a'", "x"}),
      (Lines{"/p/a/", "/p/b/"}));
  EXPECT_EQ(folders({"x"}), Lines{});
}

TEST(MakeDirectories, MakesOwnLineIsInTheFolderOfItsLevel) {
  EXPECT_EQ(MakeLineLevel("make: *** [Makefile:4: lib] Error 2"), 0);
  EXPECT_EQ(MakeLineLevel("/usr/bin/gmake[12]: *** [a.mk:3: x] Error 1"), 12);
  EXPECT_EQ(MakeLineLevel("mingw32-make[1]: Leaving directory '/x'"), 1);
  EXPECT_EQ(MakeLineLevel("cmake: x"), std::nullopt);
  EXPECT_EQ(MakeLineLevel("a.c:1: error: make"), std::nullopt);
  EXPECT_EQ(MakeLineLevel("ld: a.o: in function"), std::nullopt);
  EXPECT_EQ(MakeLineLevel("make[]: x"), std::nullopt);
  EXPECT_EQ(MakeLineLevel("make[1x]: x"), std::nullopt);

  // make -j: the top make reports a failed sub-make while another sub-make still runs; its
  // own Makefile is in the home folder, not in the sibling's folder.
  ExecLogBuffer log;
  log.SetText(
      "make[1]: Entering directory '/p/lib'\r\n"         // 0
      "make[1]: Entering directory '/p/app'\r\n"         // 1
      "make[1]: Leaving directory '/p/lib'\r\n"          // 2
      "make: *** [Makefile:4: lib] Error 2\r\n"          // 3
      "make[2]: Entering directory '/p/app/x'\r\n"       // 4
      "make[2]: Entering directory '/p/app/y'\r\n"       // 5
      "make[1]: *** [Makefile:7: x] Error 2\r\n"         // 6
      "\x1b[1mmake[2]: *** [Makefile:2: y] Error 1\r\n"  // 7
      "y.c:1: error\r\n"                                 // 8
      "make[3]: *** [Makefile:1: z] Error 1\r\n");       // 9
  EXPECT_EQ(OpenMakeDirectories(log, 3, "/p/"), std::vector<std::string>{});
  EXPECT_EQ(OpenMakeDirectories(log, 6, "/p/"), std::vector<std::string>{"/p/app/"});
  // Its siblings of the same level print alike: all of them are candidates.
  EXPECT_EQ(OpenMakeDirectories(log, 1, "/p/"), std::vector<std::string>{"/p/lib/"});
  ExecLogBuffer siblings;
  siblings.SetText(
      "make[1]: Entering directory '/p/lib'\r\n"
      "make[2]: Entering directory '/p/lib/deep'\r\n"
      "make[1]: Entering directory '/p/app'\r\n"
      "make[1]: *** [Makefile:9: fast.o] Error 1\r\n");
  EXPECT_EQ(OpenMakeDirectories(siblings, 3, "/p/"),
            (std::vector<std::string>{"/p/app/", "/p/lib/"}));
  // A ninja that the top make ran announced its own folder, not make's.
  ExecLogBuffer ninja;
  ninja.SetText(
      "ninja: Entering directory `build'\r\n"
      "a.c:1: e\r\n"
      "make: *** [Makefile:3: all] Error 1\r\n");
  EXPECT_EQ(OpenMakeDirectories(ninja, 1, "/p/"), std::vector<std::string>{"/p/build/"});
  EXPECT_EQ(OpenMakeDirectories(ninja, 2, "/p/"), std::vector<std::string>{});
  // Other lines, and make's own of the deepest level, keep the nearest folder and its
  // parallel siblings.
  for (size_t line : {7, 8})
    EXPECT_EQ(OpenMakeDirectories(log, line, "/p/"),
              (std::vector<std::string>{"/p/app/y/", "/p/app/x/"}))
        << line;
  // A make that announced no folder of its own: the home folder, not its parent's.
  EXPECT_EQ(OpenMakeDirectories(log, 9, "/p/"), std::vector<std::string>{});
}

TEST(MakeDirectories, LogLinesAboveWithControlSequencesDropped) {
  ExecLogBuffer log;
  log.SetText(
      "make[1]: Entering directory '/p/lib'\r\n"
      "a.c:1: e\r\n"
      "\x1b[1mmake[2]: Entering directory '/p/lib/x'\x1b[0m\r\n"
      "b.c:2: e\r\n"
      "make[2]: Leaving directory '/p/lib/x'\r\n"
      "c.c:3: e\r\n");
  EXPECT_EQ(OpenMakeDirectory(log, 0, "/p/"), std::nullopt);  // the announcement itself
  EXPECT_EQ(OpenMakeDirectory(log, 1, "/p/"), "/p/lib/");
  EXPECT_EQ(OpenMakeDirectory(log, 3, "/p/"), "/p/lib/x/");
  EXPECT_EQ(OpenMakeDirectory(log, 5, "/p/"), "/p/lib/");
  EXPECT_EQ(OpenMakeDirectory(log, 99, "/p/"), std::nullopt);
  EXPECT_EQ(LogOutputLine(log, 3), "b.c:2: e");
}

TEST(MakeDirectories, TheIndexKeepsWhatTheBuildSaidAboutItself) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  test::WriteFile(dir.path() / "go/go.mod", "// the module\nmodule example.org/container\n");
  const std::string go = root + "/go/";
  auto context_of_last = [&](const std::string& text, std::string_view home = "/h/") {
    ExecLogBuffer log;
    log.SetText(text);
    LogContextIndex index(kUtf8);
    index.Add(log, 0, log.LineCount() - 1);
    return index.Context(log, log.LineCount() - 1, home);
  };
  using V = std::vector<std::string>;
  // cargo's package folder, from its "Compiling" line.
  EXPECT_EQ(context_of_last("   Compiling adder v0.1.0 (/x/rust/adder)\n"
                            "thread 't' panicked at src/lib.rs:12:9:")
                .extra_folders,
            (V{"/x/rust/adder/"}));
  // go test names the package after its lines: the module maps it to a folder.
  EXPECT_EQ(context_of_last("--- FAIL: TestList (0.00s)\n    list_test.go:55: x\nFAIL\n"
                            "FAIL\texample.org/container/list\t0.005s\n",
                            go)
                .extra_folders,
            V{});
  {
    ExecLogBuffer log;
    log.SetText(
        "--- FAIL: TestList (0.00s)\n    list_test.go:55: x\nFAIL\n"
        "FAIL\texample.org/container/list\t0.005s\nok  \texample.org/container/ring\n");
    LogContextIndex index(kUtf8);
    index.Add(log, 0, log.LineCount() - 1);
    EXPECT_EQ(index.Context(log, 1, go).extra_folders, (V{go + "list/"}));
    EXPECT_EQ(index.Context(log, 4, go).extra_folders, (V{go + "ring/"}));
  }
  // ESLint's header, the nearest above.
  EXPECT_EQ(context_of_last("/x/a.js\n  1:1  error  x  semi\n\n/x/b.js\n  2:1  error  y  semi")
                .header_file,
            "/x/b.js");
  // make -C chains, the nearest first; a sub-make that announced no folder runs in its
  // parent's.
  EXPECT_EQ(context_of_last("make -C src\nmake --no-print-directory -C BLAS\n"
                            "make[2]: *** [Makefile:6: daxpy.o] Error 1")
                .extra_folders,
            (V{"/h/src/BLAS/", "/h/BLAS/", "/h/src/"}));
  LogLineContext kbuild = context_of_last(
      "make: Entering directory '/x/kb'\n"
      "make -f scripts/Makefile.build obj=lib\n"
      "make[1]: *** [scripts/Makefile.build:11: a.o] Error 1");
  EXPECT_EQ(kbuild.make_folders, V{});
  EXPECT_EQ(kbuild.extra_folders, (V{"/x/kb/"}));
  // A reset forgets the lines before it; lines added twice count once.
  ExecLogBuffer log;
  log.SetText("make: Entering directory '/x/a'\nmain.c:1: e\n");
  LogContextIndex index(kUtf8);
  index.Add(log, 0, 2);
  index.Add(log, 0, 2);
  EXPECT_EQ(index.MakeFolders(log, 1, "/h/"), (V{"/x/a/"}));
  index.Reset();
  log.SetText("main.c:1: e\n");
  index.Add(log, 0, 1);
  EXPECT_EQ(index.MakeFolders(log, 0, "/h/"), V{});
}

TEST(MakeDirectories, CompileLinesNameTheirSources) {
  using S = std::vector<CompiledSource>;
  const struct {
    std::string_view line;
    S want;
  } cases[] = {
      {"gcc -O2 -Wall -c lib/x.c -o lib/x.o", S{{"lib/x.c", ""}}},
      {"  cc -MD -MF x.d -MT x.c -c ../src/x.c", S{{"../src/x.c", ""}}},
      {"cd build && cc -g -c '../src/x.cpp' -o x.o && mv x.o y.c", S{{"../src/x.cpp", "build"}}},
      {"libtool: compile:  gcc -DX -I. -c /abs/y.cc  -fPIC -o .libs/y.o", S{{"/abs/y.cc", ""}}},
      {"cc -o prog main.o x.o", S{}},  // a link
      {"cc -o x.c -c", S{}},           // the value of -o
      {"cc -c .c", S{}},               // no name before the suffix
      // Any line with "-c" and a source word: what it names counts only where it exists.
      {"x.c:3:5: error: -c x.c", S{{"x.c", ""}}},
      {"make -C lib", S{}},
      {"", S{}},
  };
  for (const auto& c : cases) {
    S got = ReadCompiledSources(c.line);
    EXPECT_EQ(got, c.want) << c.line;
  }
}

// Two files of one name in the tree: the one that the log's compile lines name opens.
TEST(MakeDirectories, CompileLinesTellWhichFileOfANameAndWhereItWasCompiled) {
  test::TempDir dir;
  const std::string root = dir.path().string() + "/";
  test::WriteFile(dir.path() / "lib/x.c", "a\nb\nc\n");
  test::WriteFile(dir.path() / "src/x.c", "a\nb\nc\n");
  test::WriteFile(dir.path() / "build/Makefile", "all:\n");
  const std::string valgrind = "==12==    by 0x10988E: main (x.c:3)";
  const std::string asan = "    #0 0x4f in f ../src/x.c:3";
  const std::string enter = "make: Entering directory '" + root + "build'\n";
  const std::string leave = "make: Leaving directory '" + root + "build'\n";
  const struct {
    std::string above;
    std::string line;
    std::string want;  ///< empty: no jump
  } cases[] = {
      {"", valgrind, ""},  // two files of the name, no compile line
      {"gcc -c lib/x.c -o lib/x.o\n", valgrind, "lib/x.c"},
      {"gcc -c lib/x.c -o lib/x.o\ngcc -c src/x.c -o src/x.o\n", valgrind, ""},
      {enter + "cc -g -c ../src/x.c -o x.o\n" + leave, valgrind, "src/x.c"},
      {"cd src && cc -c x.c\n", valgrind, "src/x.c"},
      {"cc -c " + root + "lib/x.c\n", valgrind, "lib/x.c"},
      // One file named from two folders: they agree.
      {"gcc -c lib/x.c\n" + enter + "cc -c ../lib/x.c\n" + leave, valgrind, "lib/x.c"},
      {"gcc -c gone/x.c\n", valgrind, ""},  // names no existing file
      {"gcc -c /usr/include/x.c\n", valgrind,
       ""},  // outside the tree
             // A sanitizer's name relative to the folder of the compile, closed by then.
      {"", asan, ""},
      {enter + "cc -fsanitize=address -c ../src/x.c -o x.o\n" + leave, asan, "src/x.c"},
      {enter + "cc -fsanitize=address -c ../lib/x.c -o x.o\n" + leave, asan, ""},
  };
  for (const auto& c : cases) {
    ExecLogBuffer log;
    log.SetText(c.above + c.line + "\n");
    LogContextIndex index(kUtf8);
    index.Add(log, 0, log.LineCount() - 1);
    const size_t i = log.LineCount() - 2;
    LogLineContext found = index.Context(log, i, root);
    std::vector<std::string> folders = TagJumpFolders(found.make_folders, root);
    TagJumpContext context{found.extra_folders, found.header_file, root};
    std::optional<ResolvedTag> tag = ResolveLogLine(c.line, folders, context);
    SCOPED_TRACE(c.above + c.line);
    if (c.want.empty()) {
      EXPECT_EQ(tag, std::nullopt);
      continue;
    }
    EXPECT_EQ(tag, (ResolvedTag{root + c.want, 3}));
    // The tool starts where the name is relative to: it finds the file in its own folder.
    const std::string work = TagJumpWorkFolder(c.line, folders, context);
    EXPECT_TRUE(FileExists(ResolveLogFileName(work, c.line == valgrind ? "x.c" : "../src/x.c")))
        << work;
  }
  // A compile line below the line does not count.
  ExecLogBuffer log;
  log.SetText(valgrind + "\ngcc -c lib/x.c\n");
  LogContextIndex index(kUtf8);
  index.Add(log, 0, log.LineCount() - 1);
  LogLineContext found = index.Context(log, 0, root);
  EXPECT_EQ(ResolveLogLine(valgrind, TagJumpFolders(found.make_folders, root),
                           TagJumpContext{found.extra_folders, found.header_file, root}),
            std::nullopt);
  EXPECT_EQ(index.Context(log, 1, root).extra_folders, std::vector<std::string>{});
}

}  // namespace
}  // namespace mrv
