#include "core/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "core/mrv_error.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

const CodePage kSjis = CodePage::FromName("CP932");
const CodePage kUtf8 = CodePage::FromName("UTF-8");

const char kOldCatalogue[] = "[Old]\r\nMakeCmd=make -f%s\r\n\r\n";

// When started by the failure tests below (under strace, which fails or kills one system
// call), this binary rewrites the catalogue and exits before any test runs: 0 when the write
// succeeded, 3 when it failed with the exact message, 4 for any other outcome.
const int kWriterChild = [] {
  const char* path = std::getenv("MRV_INI_WRITER_PATH");
  if (!path) return 0;
  try {
    IniFile ini = IniFile::Load(path, kUtf8);
    ini.WriteString("New", "MakeCmd", std::string(300000, 'x'));
    ini.UpdateFile();
    _exit(0);
  } catch (const MrvError& e) {
    _exit(std::string(e.what()) == "ファイル " + std::string(path) + " を作成できません" ? 3 : 4);
  }
  _exit(4);
}();

TEST(IniFile, ReadingRules) {
  const struct {
    const char* name;
    std::string in;
    std::string written;
  } rows[] = {
      {"comments and lines before the first section vanish",
       "; note\r\nkey=outside\r\n[A]\r\n;x=1\r\nx=2\r\n", "[A]\r\nx=2\r\n\r\n"},
      {"lone CR, lone LF and CR LF all end lines", "[A]\rx=1\ny=2\r\nz=3",
       "[A]\r\nx=1\r\ny=2\r\nz=3\r\n\r\n"},
      {"CR CR is two line ends, LF CR too", "[A]\r\rx=1\n\ry=2", "[A]\r\nx=1\r\ny=2\r\n\r\n"},
      {"header with blanks before, inside and after its brackets", "  [  My App ]\t\r\nk=v",
       "[My App]\r\nk=v\r\n\r\n"},
      {"blanks around = and at both ends of a value are dropped",
       "[A]\r\n  MakeCmd  =   make -f%s  \r\n", "[A]\r\nMakeCmd=make -f%s\r\n\r\n"},
      {"the first = splits; the value keeps later ones", "[A]\r\nk = a = b\r\n",
       "[A]\r\nk=a = b\r\n\r\n"},
      {"keyless lines are kept as they are", "[A]\r\n  just text  \r\n=v\r\n",
       "[A]\r\njust text\r\n=v\r\n\r\n"},
      {"a NUL ends the text", std::string("[A]\r\nk=v\0\r\n[B]\r\n", 16), "[A]\r\nk=v\r\n\r\n"},
      {"control characters are trimmed like blanks", "\x01[A]\x1f\r\n\x7fk\x02=\x03v\x04",
       "[A]\r\n\x7fk=v\r\n\r\n"},
      {"half headers are lines, [] is a section", "[A]\r\n[x\r\ny]\r\n[]\r\n",
       "[A]\r\n[x\r\ny]\r\n\r\n[]\r\n\r\n"},
      {"repeated sections all survive", "[A]\r\n[a]\r\nk=1\r\n", "[A]\r\n\r\n[a]\r\nk=1\r\n\r\n"},
      {"invalid multibyte bytes are ordinary bytes", "[\xa0]\r\n\xff\x81=\x82\r\n",
       "[\xa0]\r\n\xff\x81=\x82\r\n\r\n"},
      {"empty input", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(IniFile::Parse(r.in, kSjis).Serialize(), r.written);
  }
}

TEST(IniFile, NamesAreCaseBlindAndTheLastOccurrenceCounts) {
  IniFile ini = IniFile::Parse(
      "[App]\r\nKey=first\r\n[other]\r\nk=o\r\n[APP]\r\nkey=1\r\nKEY=2\r\n[Empty]\r\n", kSjis);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"App", "other", "APP", "Empty"}));
  EXPECT_EQ(ini.ReadString("app", "kEy", "d"), "2");
  EXPECT_EQ(ini.ReadString("app", "missing", "d"), "d");
  EXPECT_EQ(ini.ReadString("nosuch", "k", "d"), "d");
  EXPECT_TRUE(ini.SectionExists("OTHER"));
  EXPECT_FALSE(ini.SectionExists("Empty"));  // present, but without a line
  EXPECT_FALSE(ini.SectionExists("nosuch"));
  EXPECT_EQ(ini.ReadSectionValues("App"), (std::vector<std::string>{"key=1", "KEY=2"}));

  // Replacement addresses the last key of the last section, in place and in the caller's case.
  ini.WriteString("aPP", "key", "3");
  EXPECT_EQ(ini.ReadSectionValues("App"), (std::vector<std::string>{"key=1", "key=3"}));
  // Erasing removes the last occurrence; the earlier one is then the one addressed.
  ini.EraseSection("app");
  EXPECT_EQ(ini.ReadString("APP", "key", ""), "first");
  ini.EraseSection("nosuch");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"App", "other", "Empty"}));
  ini.EraseSection("App");
  EXPECT_FALSE(ini.SectionExists("App"));
  EXPECT_EQ(ini.ReadString("other", "k", ""), "o");
}

TEST(IniFile, LongSectionsLookUpAlike) {
  // Short sections are searched, long ones indexed: both give the last key, case-blind.
  for (int lines : {3, 15, 16, 40}) {
    SCOPED_TRACE(lines);
    std::string text = "[S]\r\n";
    for (int i = 0; i < lines; ++i)
      text += "k" + std::to_string(i % 5) + "=" + std::to_string(i) + "\r\n";
    IniFile ini = IniFile::Parse(text, kUtf8);
    int last_k2 = (lines - 1) - ((lines - 1 - 2) % 5 + 5) % 5;
    EXPECT_EQ(ini.ReadString("s", "K2"), std::to_string(last_k2));
    ini.WriteString("S", "K2", "x");
    ini.WriteString("S", "new", "y");
    for (int i = 0; i < 20; ++i) ini.WriteString("S", "w" + std::to_string(i), "z");
    EXPECT_EQ(ini.ReadString("S", "k2"), "x");
    EXPECT_EQ(ini.ReadString("S", "NEW"), "y");
    EXPECT_EQ(ini.ReadString("S", "W19"), "z");
    EXPECT_EQ(ini.ReadSectionValues("S").size(), static_cast<size_t>(lines) + 21);
    IniFile copy = ini;  // a copy owns its own index
    copy.WriteString("S", "w19", "c");
    EXPECT_EQ(ini.ReadString("S", "W19"), "z");
    EXPECT_EQ(copy.ReadString("S", "W19"), "c");
  }
}

TEST(IniFile, CaseFoldingNeverTouchesTrailBytes) {
  // ア is 0x83 0x41 and チ is 0x83 0x61: they differ only in a trail byte that looks like A/a.
  IniFile ini = IniFile::Parse("[\x83\x41]\r\nk=a\r\n[\x83\x61]\r\nk=ti\r\n", kSjis);
  EXPECT_EQ(ini.ReadString("\x83\x41", "k", ""), "a");
  EXPECT_EQ(ini.ReadString("\x83\x61", "K", ""), "ti");
}

TEST(IniFile, HeaderBracketMustBeACharacterOfItsOwn) {
  // 0x81 0x5D is one CP932 character whose trail byte looks like "]": the line is no header
  // and its key stays in the section before it. In UTF-8 the same bytes close the header.
  const char text[] = "[A]\r\nk=a\r\n[ab\x81]\r\nk=b\r\n[c\x81\x5D]]\r\nk=c\r\n";
  IniFile sjis = IniFile::Parse(text, kSjis);
  EXPECT_EQ(sjis.ReadSections(), (std::vector<std::string>{"A", "c\x81\x5D]"}));
  EXPECT_EQ(sjis.ReadSectionValues("A"), (std::vector<std::string>{"k=a", "[ab\x81]", "k=b"}));
  EXPECT_EQ(IniFile::Parse(text, kUtf8).ReadSections(),
            (std::vector<std::string>{"A", "ab\x81", "c\x81\x5D]"}));
}

// An editor that saves UTF-8 with a byte order mark puts it before the first header: the first
// section is read all the same, and a write keeps it (without the mark).
TEST(IniFile, AByteOrderMarkIsNoPartOfTheFirstLine) {
  const char text[] = "\xEF\xBB\xBF[first]\r\nk=1\r\n[second]\r\nk=2\r\n";
  for (const CodePage* cp : {&kUtf8, &kSjis}) {
    SCOPED_TRACE(cp == &kUtf8 ? "UTF-8" : "CP932");
    IniFile ini = IniFile::Parse(text, *cp);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ini.ReadString("first", "k"), "1");
    ini.WriteString("second", "k", "3");
    EXPECT_EQ(ini.Serialize(), "[first]\r\nk=1\r\n\r\n[second]\r\nk=3\r\n\r\n");
  }
  // Only at the very start: elsewhere the bytes are text.
  EXPECT_EQ(IniFile::Parse("[a]\r\n\xEF\xBB\xBF[b]\r\n", kUtf8).ReadSectionValues("a"),
            (std::vector<std::string>{"\xEF\xBB\xBF[b]"}));
}

TEST(IniFile, WriteStringAppendsKeysAndSectionsAndKeepsOthers) {
  IniFile ini = IniFile::Parse("[P]\r\nExtra=keep\r\nkeyless\r\nMakeFile=a.mak\r\n", kSjis);
  ini.WriteString("P", "MakeFile", "b.mak");
  ini.WriteString("P", "BuildCmd", "make -B");
  ini.WriteString("Q", "EnvSelect", "");
  EXPECT_EQ(ini.Serialize(),
            "[P]\r\nExtra=keep\r\nkeyless\r\nMakeFile=b.mak\r\nBuildCmd=make -B\r\n\r\n"
            "[Q]\r\nEnvSelect=\r\n\r\n");
  EXPECT_TRUE(ini.SectionExists("q"));
  EXPECT_EQ(ini.ReadString("Q", "EnvSelect", "d"), "");
}

TEST(IniFile, LoadAndUpdateFile) {
  test::TempDir dir;
  IniFile missing = IniFile::Load(dir / "none.ini", kUtf8);
  EXPECT_TRUE(missing.ReadSections().empty());
  EXPECT_EQ(missing.path(), dir / "none.ini");
  missing.WriteString("A", "k", "v");
  missing.UpdateFile();  // the first write creates the file
  EXPECT_EQ(test::ReadFile(dir / "none.ini"), "[A]\r\nk=v\r\n\r\n");
  EXPECT_EQ(IniFile::Load(dir / "none.ini", kUtf8).ReadString("a", "K"), "v");

  // A path that exists but is no readable file is not taken for an empty catalogue.
  std::filesystem::create_directory(dir / "folder.ini");
  try {
    IniFile::Load(dir / "folder.ini", kUtf8);
    ADD_FAILURE() << "no error";
  } catch (const MrvError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + (dir / "folder.ini") + " を開けません");
  }
}

TEST(IniFile, UpdateFileFailureKeepsMemoryAndReportsThePath) {
  test::TempDir dir;
  // The message is in the code page: Shift-JIS bytes for the words, the path as it is.
  IniFile ini(kSjis);
  ini.set_path(dir / "no folder/Morvane.ini");
  ini.WriteString("A", "k", "v");
  try {
    ini.UpdateFile();
    ADD_FAILURE() << "no error";
  } catch (const MrvError& e) {
    EXPECT_EQ(std::string(e.what()), kSjis.FromUtf8("ファイル ") + (dir / "no folder/Morvane.ini") +
                                         kSjis.FromUtf8(" を作成できません"));
  }
  EXPECT_EQ(ini.ReadString("A", "k"), "v");
}

TEST(IniFile, WriteProtectedCatalogueIsNeverReplaced) {
  test::TempDir dir;
  test::WriteFile(dir / "Morvane.ini", "[Kept]\r\nMakeFile=x\r\n");
  IniFile ini(kUtf8);
  ini.set_path(dir / "Morvane.ini");
  ini.set_write_protected(true);
  ini.WriteString("New", "MakeFile", "y");
  EXPECT_THROW(ini.UpdateFile(), MrvError);
  EXPECT_EQ(test::ReadFile(dir / "Morvane.ini"), "[Kept]\r\nMakeFile=x\r\n");
}

// Fails or kills one system call of a real rewrite and checks what is left on disk.
TEST(IniFile, InterruptedRewriteLeavesTheOldCatalogue) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing or may not trace here";
  const struct {
    const char* inject;
    int exit_code;  // -1: killed, the exit status does not matter
  } rows[] = {
      {"write:error=ENOSPC", 3},    {"fsync:error=EIO", 3},       {"rename:error=EXDEV", 3},
      {"write:signal=SIGKILL", -1}, {"fsync:signal=SIGKILL", -1}, {"rename:signal=SIGKILL", -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.inject);
    test::TempDir dir;
    std::string path = dir / "Morvane.ini";
    test::WriteFile(path, kOldCatalogue);
    // The subshell keeps the shell's "Killed" notice out of the test output.
    std::string cmd = "exec 2>/dev/null; MRV_INI_WRITER_PATH='" + path +
                      "' strace -f -o /dev/null -e inject=" + r.inject + " /proc/" +
                      std::to_string(getpid()) + "/exe";
    int status = std::system(cmd.c_str());
    if (r.exit_code < 0) {
      EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                  (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL));
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), r.exit_code);
      // Reported failures also clean up the temporary file.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                              std::filesystem::directory_iterator()),
                1);
    }
    EXPECT_EQ(test::ReadFile(path), kOldCatalogue);
    EXPECT_EQ(IniFile::Load(path, kUtf8).ReadString("Old", "MakeCmd"), "make -f%s");
  }
  // Without an injected failure the same child writes the new catalogue.
  test::TempDir dir;
  std::string path = dir / "Morvane.ini";
  test::WriteFile(path, kOldCatalogue);
  std::string cmd = "MRV_INI_WRITER_PATH='" + path + "' /proc/" + std::to_string(getpid()) + "/exe";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(IniFile::Load(path, kUtf8).ReadString("New", "MakeCmd").size(), 300000u);
  EXPECT_EQ(kWriterChild, 0);
}

TEST(IniFile, HugeInputsParse) {
  // A megabyte line and a hundred thousand sections parse in one pass (speed: bench/).
  std::string big = "[A]\r\nk=" + std::string(1 << 20, 'v') + "\r\n";
  for (int i = 0; i < 100000; ++i)
    big += "[S" + std::to_string(i) + "]\nx=" + std::to_string(i) + "\n";
  IniFile ini = IniFile::Parse(big, kUtf8);
  EXPECT_EQ(ini.ReadString("a", "K").size(), 1u << 20);
  EXPECT_EQ(ini.ReadSections().size(), 100001u);
  EXPECT_EQ(ini.ReadString("s99999", "x"), "99999");
}

}  // namespace
}  // namespace mrv
