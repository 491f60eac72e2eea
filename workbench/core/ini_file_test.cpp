#include "core/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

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

// Awkward inputs, each with lookups and then writes; what the reader answered before its
// storage was made compact, pinned below byte for byte.
struct DiffRow {
  const char* name;
  std::string in;
  std::vector<std::pair<std::string, std::string>> lookups;  // section, key
  std::vector<std::vector<std::string>> writes;              // {s, k, v} writes, {s} erases
};

std::string Escaped(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%02x", c);
      out += buf;
    }
  }
  return out;
}

// Long descriptions are pinned by their size and FNV-1a hash.
std::string Pinned(const std::string& d) {
  if (d.size() <= 600) return d;
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : d) h = (h ^ c) * 1099511628211ull;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%zu bytes, fnv %016llx", d.size(),
                static_cast<unsigned long long>(h));
  return buf;
}

std::string Describe(const DiffRow& r) {
  const CodePage cp = CodePage::FromName("CP932");
  IniFile ini = IniFile::Parse(r.in, cp);
  std::string d = Escaped(ini.Serialize()) + "|";
  for (const std::string& n : ini.ReadSections()) d += Escaped(n) + ",";
  for (const auto& [s, k] : r.lookups) {
    d += "|" + std::to_string(ini.SectionExists(s)) + ":" + Escaped(ini.ReadString(s, k, "<d>")) +
         ":" + Escaped(ini.ReadStringIfExists(s, k)) + ":";
    for (const std::string& l : ini.ReadSectionValues(s)) d += Escaped(l) + ";";
  }
  for (const auto& w : r.writes) {
    if (w.size() == 3)
      ini.WriteString(w[0], w[1], w[2]);
    else
      ini.EraseSection(w[0]);
  }
  d += "|" + Escaped(ini.Serialize());
  for (size_t i = 0; i < ini.SectionCount(); ++i)
    d += "|" + Escaped(std::string(ini.SectionNameAt(i))) + "=" +
         Escaped(ini.ReadStringIfExistsAt(i, "k"));
  return Pinned(d);
}

const DiffRow kRows[] = {
    {"duplicate sections and keys, case-blind",
     "[App]\r\nk=1\r\nK=2\r\n[app]\r\nk=3\r\n[APP]\r\n[b]\r\nk=4\r\n",
     {{"APP", "k"}, {"app", "K"}, {"B", "k"}},
     {{"App", "K", "5"}, {"aPp"}, {"App", "k", "6"}, {"app"}, {"APP", "new", "7"}}},
    {"case of multibyte names: trail bytes never fold",
     "[\x83\x41]\r\nk=a\r\n[\x83\x61]\r\nK=b\r\n[\x82\xa0x]\r\nk=c\r\n",
     {{"\x83\x41", "K"}, {"\x83\x61", "k"}, {"\x82\xa0X", "k"}},
     {{"\x83\x61", "k", "B"}, {"\x83\x41"}}},
    {"NUL in the middle of a value",
     std::string("[A]\r\nk=va\0lue\r\n[B]\r\nk=2\r\n", 26),
     {{"a", "k"}, {"b", "k"}},
     {{"A", "k", "w"}}},
    {"NUL right after a header", std::string("[A]\0[B]\r\n", 9), {{"A", "k"}}, {{"A", "k", "1"}}},
    {"CR-only line ends and CR CR",
     "[A]\rk=1\r\rk2=2\r[B]\r\r\rk=3",
     {{"a", "k2"}, {"B", "k"}},
     {{"a", "k2", "x"}, {"c", "k", "y"}}},
    {"empty sections, [] and [ ]",
     "[]\r\n[ ]\r\n[E]\r\n[F]\r\nk=\r\n",
     {{"", "k"}, {"E", "k"}, {"f", "K"}},
     {{"", "k", "v"}, {"E"}, {"E", "k", "w"}}},
    {"keyless lines and = lines",
     "[A]\r\njust text\r\n=v\r\n==\r\n k = = \r\nk\r\n",
     {{"A", ""}, {"A", "k"}, {"A", "just text"}},
     {{"A", "", "e"}, {"A", "k", "n"}, {"A", "just text", "t"}}},
    {"comment lines and lines before the first header",
     "; c\r\nk=out\r\n;[X]\r\n[A]\r\n ;k=1\r\n;\r\nk=2\r\n  ; tail\r\n",
     {{"A", "k"}, {"X", "k"}},
     {{"A", ";k", "3"}}},
    {"blanks and controls around everything",
     " \t[ \x01 Sp ace \x1f]\t \r\n\x02 key \x03 =\x04 value with  blanks \x05\r\n",
     {{"sp ace", "KEY"}, {"Sp ace", "key"}},
     {{"SP ACE", "key", " padded "}}},
    {"a bracket that is a trail byte",
     "[A]\r\n[b\x81]\r\nk=1\r\n[c\x81\x5d]]\r\nk=2\r\n",
     {{"A", "k"}, {"c\x81\x5d]", "k"}, {"b\x81", "k"}},
     {{"b\x81", "k", "n"}}},
    {"huge lines and a huge key",
     "[A]\r\nk=" + std::string(70000, 'v') + "\r\n" + std::string(70000, 'K') + "=1\r\n" +
         std::string(70000, 't') + "\r\n",
     {{"A", "k"}, {"a", std::string(70000, 'k')}},
     {{"A", std::string(70000, 'k'), "2"}, {"A", "k", ""}}},
    {"a long section with repeated keys, then writes",
     [] {
       std::string s = "[L]\r\n";
       for (int i = 0; i < 40; ++i)
         s += "key" + std::to_string(i % 7) + "=" + std::to_string(i) + "\r\n";
       return s + "[M]\r\nk=m\r\n";
     }(),
     {{"l", "KEY3"}, {"L", "key6"}, {"L", "key7"}},
     {{"L", "KEY3", "x"}, {"L", "key7", "y"}, {"M", "k", "z"}, {"L", "key8", "w"}, {"l"}}},
    {"byte order mark, then writes into the first section",
     "\xEF\xBB\xBF[first]\nk=1\n",
     {{"first", "k"}},
     {{"first", "k2", "2"}, {"second", "k", "3"}, {"first", "k", "4"}}},
    {"no line end at the end of the text", "[A]\r\nk=1", {{"A", "k"}}, {{"A", "k", "22"}}},
    {"every section erased, then written again",
     "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[a]\r\nk=3\r\n",
     {{"a", "k"}},
     {{"a"}, {"b"}, {"a"}, {"a"}, {"b", "k", "new"}}},
    {"invalid multibyte bytes",
     "[\xa0]\r\n\xff\x81=\x82\r\n[\x81]\r\n\x81=x\r\n",
     {{"\xa0", "\xff\x81"}, {"\x81", "\x81"}},
     {{"\x81", "\x81", "y"}}},
    {"empty text", "", {{"A", "k"}}, {{"A", "k", "v"}}},
};

TEST(IniFile, AwkwardInputsReadAndWriteAsPinned) {
  const char* const pinned[] = {
      // duplicate sections and keys, case-blind
      R"__([App]\0d\0ak=1\0d\0aK=2\0d\0a\0d\0a[app]\0d\0ak=3\0d\0a\0d\0a[APP]\0d\0a\0d\0a[b]\0d\0ak=4\0d\0a\0d\0a|App,app,APP,b,|0:<d>::|0:<d>::|1:4:4:k=4;|[App]\0d\0ak=1\0d\0aK=2\0d\0anew=7\0d\0a\0d\0a[b]\0d\0ak=4\0d\0a\0d\0a|App=2|b=4)__",
      // case of multibyte names: trail bytes never fold
      R"__([\83A]\0d\0ak=a\0d\0a\0d\0a[\83a]\0d\0aK=b\0d\0a\0d\0a[\82\a0x]\0d\0ak=c\0d\0a\0d\0a|\83A,\83a,\82\a0x,|1:a:a:k=a;|1:b:b:K=b;|1:c:c:k=c;|[\83a]\0d\0ak=B\0d\0a\0d\0a[\82\a0x]\0d\0ak=c\0d\0a\0d\0a|\83a=B|\82\a0x=c)__",
      // NUL in the middle of a value
      R"__([A]\0d\0ak=va\0d\0a\0d\0a|A,|1:va:va:k=va;|0:<d>::|[A]\0d\0ak=w\0d\0a\0d\0a|A=w)__",
      // NUL right after a header
      R"__([A]\0d\0a\0d\0a|A,|0:<d>::|[A]\0d\0ak=1\0d\0a\0d\0a|A=1)__",
      // CR-only line ends and CR CR
      R"__([A]\0d\0ak=1\0d\0ak2=2\0d\0a\0d\0a[B]\0d\0ak=3\0d\0a\0d\0a|A,B,|1:2:2:k=1;k2=2;|1:3:3:k=3;|[A]\0d\0ak=1\0d\0ak2=x\0d\0a\0d\0a[B]\0d\0ak=3\0d\0a\0d\0a[c]\0d\0ak=y\0d\0a\0d\0a|A=1|B=3|c=y)__",
      // empty sections, [] and [ ]
      R"__([]\0d\0a\0d\0a[]\0d\0a\0d\0a[E]\0d\0a\0d\0a[F]\0d\0ak=\0d\0a\0d\0a|,,E,F,|0:<d>::|0:<d>::|1:::k=;|[]\0d\0a\0d\0a[]\0d\0ak=v\0d\0a\0d\0a[F]\0d\0ak=\0d\0a\0d\0a[E]\0d\0ak=w\0d\0a\0d\0a|=|=v|F=|E=w)__",
      // keyless lines and = lines
      R"__([A]\0d\0ajust text\0d\0a=v\0d\0a==\0d\0ak==\0d\0ak\0d\0a\0d\0a|A,|1:=:=:just text;=v;==;k==;k;|1:=:=:just text;=v;==;k==;k;|1:<d>::just text;=v;==;k==;k;|[A]\0d\0ajust text\0d\0a=v\0d\0a=e\0d\0ak=n\0d\0ak\0d\0ajust text=t\0d\0a\0d\0a|A=n)__",
      // comment lines and lines before the first header
      R"__([A]\0d\0ak=2\0d\0a\0d\0a|A,|1:2:2:k=2;|0:<d>::|[A]\0d\0ak=2\0d\0a;k=3\0d\0a\0d\0a|A=2)__",
      // blanks and controls around everything
      R"__([Sp ace]\0d\0akey=value with  blanks\0d\0a\0d\0a|Sp ace,|1:value with  blanks:value with  blanks:key=value with  blanks;|1:value with  blanks:value with  blanks:key=value with  blanks;|[Sp ace]\0d\0akey= padded \0d\0a\0d\0a|Sp ace=)__",
      // a bracket that is a trail byte
      R"__([A]\0d\0a[b\81]\0d\0ak=1\0d\0a\0d\0a[c\81]]]\0d\0ak=2\0d\0a\0d\0a|A,c\81]],|1:1:1:[b\81];k=1;|1:2:2:k=2;|0:<d>::|[A]\0d\0a[b\81]\0d\0ak=1\0d\0a\0d\0a[c\81]]]\0d\0ak=2\0d\0a\0d\0a[b\81]\0d\0ak=n\0d\0a\0d\0a|A=1|c\81]]=2|b\81=n)__",
      // huge lines and a huge key
      R"__(910107 bytes, fnv 289656aef056c1b9)__",
      // a long section with repeated keys, then writes
      R"__(1539 bytes, fnv a2a784590e7b5806)__",
      // byte order mark, then writes into the first section
      R"__([first]\0d\0ak=1\0d\0a\0d\0a|first,|1:1:1:k=1;|[first]\0d\0ak=4\0d\0ak2=2\0d\0a\0d\0a[second]\0d\0ak=3\0d\0a\0d\0a|first=4|second=3)__",
      // no line end at the end of the text
      R"__([A]\0d\0ak=1\0d\0a\0d\0a|A,|1:1:1:k=1;|[A]\0d\0ak=22\0d\0a\0d\0a|A=22)__",
      // every section erased, then written again
      R"__([a]\0d\0ak=1\0d\0a\0d\0a[b]\0d\0ak=2\0d\0a\0d\0a[a]\0d\0ak=3\0d\0a\0d\0a|a,b,a,|1:3:3:k=3;|[b]\0d\0ak=new\0d\0a\0d\0a|b=new)__",
      // invalid multibyte bytes
      R"__([\a0]\0d\0a\ff\81=\82\0d\0a[\81]\0d\0a\81=x\0d\0a\0d\0a|\a0,|1:\82:\82:\ff\81=\82;[\81];\81=x;|0:<d>::|[\a0]\0d\0a\ff\81=\82\0d\0a[\81]\0d\0a\81=x\0d\0a\0d\0a[\81]\0d\0a\81=y\0d\0a\0d\0a|\a0=|\81=)__",
      // empty text
      R"__(||0:<d>::|[A]\0d\0ak=v\0d\0a\0d\0a|A=v)__",
  };
  static_assert(std::size(pinned) == std::size(kRows));
  for (size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_EQ(Describe(kRows[i]), pinned[i]);
  }
}

// The section list of a window is a snapshot: writes, erasure and the compaction of the text
// that many rewrites bring leave it as it was taken, and the INI reads as if written afresh.
TEST(IniFile, SnapshotsOfNamesOutliveChangesAndCompaction) {
  IniFile ini = IniFile::Parse("[A]\r\nk = 1\r\n[b]\r\nk=2\r\n[C]\r\n", kUtf8);
  const SectionNames before = ini.Names();
  EXPECT_TRUE(ini.NamesAre(before));
  EXPECT_EQ(before, (std::vector<std::string>{"A", "b", "C"}));
  ini.EraseSection("B");
  ini.WriteString("New", "k", "n");
  EXPECT_FALSE(ini.NamesAre(before));
  // Each rewrite of a big value leaves the old one behind, until the text is compacted.
  for (int i = 0; i < 40; ++i) ini.WriteString("a", "K", std::string(50000, 'a' + i % 26));
  EXPECT_EQ(ini.ReadString("A", "k"), std::string(50000, 'a' + 39 % 26));
  EXPECT_EQ(before[1], "b");
  std::vector<std::string> listed;
  for (const std::string& n : before) listed.push_back(n);
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "b", "C"}));
  EXPECT_EQ(ini.Names(), (std::vector<std::string>{"A", "C", "New"}));
  EXPECT_TRUE(ini.NamesAre(ini.Names()));
  EXPECT_TRUE(ini.Serialize() == "[A]\r\nK=" + std::string(50000, 'a' + 39 % 26) +
                                     "\r\n\r\n[C]\r\n\r\n[New]\r\nk=n\r\n\r\n");
  // Lines of many sections, each made longer in turn, stay with their sections.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 3000; ++i)
      ini.WriteString("s" + std::to_string(i), "k" + std::to_string(round), std::to_string(i));
  EXPECT_EQ(ini.ReadSectionValues("S2999"),
            (std::vector<std::string>{"k0=2999", "k1=2999", "k2=2999"}));
  EXPECT_EQ(IniFile::Parse(ini.Serialize(), kUtf8).Serialize(), ini.Serialize());
}

TEST(IniFile, SectionValuesOfTwoSectionsHoldTogether) {
  IniFile ini = IniFile::Parse("[A]\r\na=1\r\n[B]\r\nb=2\r\n", kUtf8);
  const std::vector<std::string>& a = ini.ReadSectionValues("a");
  const std::vector<std::string>& b = ini.ReadSectionValues("b");
  EXPECT_EQ(a, std::vector<std::string>{"a=1"});
  EXPECT_EQ(b, std::vector<std::string>{"b=2"});
  EXPECT_TRUE(ini.ReadSectionValues("none").empty());
  // Big sections are made again as they are asked for; small ones stay.
  const std::string big(70000, 'x');
  IniFile huge =
      IniFile::Parse("[A]\r\nk=" + big + "\r\n[B]\r\nk=" + big + "y\r\n[C]\r\nc=1\r\n", kUtf8);
  const std::vector<std::string>& c = huge.ReadSectionValues("C");
  EXPECT_TRUE(huge.ReadSectionValues("A") == std::vector<std::string>{"k=" + big});
  EXPECT_TRUE(huge.ReadSectionValues("B") == std::vector<std::string>{"k=" + big + "y"});
  EXPECT_TRUE(huge.ReadSectionValues("a") == std::vector<std::string>{"k=" + big});
  EXPECT_EQ(c, std::vector<std::string>{"c=1"});
}

// A NUL ends a written text as it ends the text of a file: what is stored can be read back.
TEST(IniFile, WrittenTextsEndAtANul) {
  IniFile ini(kUtf8);
  ini.WriteString(std::string("S\0x", 3), std::string("k\0y", 3), std::string("v\0z", 3));
  EXPECT_EQ(ini.Serialize(), "[S]\r\nk=v\r\n\r\n");
  EXPECT_EQ(ini.ReadString("s", "K"), "v");
}

}  // namespace
}  // namespace mrv
