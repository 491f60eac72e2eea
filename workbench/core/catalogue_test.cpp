/*
 * Exercises the project catalogue with files in temporary folders and with parsed texts: entries
 * written and read back, environment choices, the project tree, the place of the catalogue file
 * and the lookup by make file. Tree tests flatten a model into lines with Dump and compare the
 * whole tree. Layout tests apply a chain of writes and hold the layout updated step by step
 * against one laid out afresh. Table rows run in loops under SCOPED_TRACE, which names the failing
 * row. Code pages are passed in rather than taken from CodePage::Current().
 */
#include "core/catalogue.h"

#include <gtest/gtest.h>

#include "core/command_args.h"
#include "core/mrv_error.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

// Both pages are built during static initialisation, which works because FromName depends on its
// argument alone and not on the current page.
const CodePage kSjis = CodePage::FromName("CP932");
const CodePage kUtf8 = CodePage::FromName("UTF-8");
using Names = std::vector<std::string>;

TEST(Catalogue, ProjectEntryReadWriteInKeyOrder) {
  test::TempDir dir;
  std::string path = dir / "Morvane.ini";
  // Typed by hand: blanks around "=" and at the ends of values, an extra key, a comment.
  test::WriteFile(path,
                  "; my projects\r\n[ hello ]\r\n  MakeCmd =  make -f%s  \r\nMakeFile=hello.mak\r\n"
                  "Owner=me\r\n[empty]\r\n");
  IniFile ini = IniFile::Load(path, kUtf8);
  auto hello = ReadProjectEntry(ini, "HELLO");
  ASSERT_TRUE(hello);
  // The lookup is case-blind, and the entry carries the name as asked for, not the "hello" stored
  // in the file.
  EXPECT_EQ(hello->name, "HELLO");
  EXPECT_EQ(hello->MakeCmd, "make -f%s");
  EXPECT_EQ(hello->MakeFile, "hello.mak");
  EXPECT_EQ(hello->EnvSelect, "");
  EXPECT_FALSE(ReadProjectEntry(ini, "empty"));  // a section without lines is no project
  EXPECT_FALSE(ReadProjectEntry(ini, "none"));

  // The initialiser follows the member order of ProjectEntry: name, EnvSelect, WorkFolder,
  // MakeFile, MakeCmd, BuildCmd.
  ProjectEntry e{"hello", "ARM", "examples/hello/", "hello.mak", "make -f%s", "make -f%s -B"};
  WriteProjectEntry(ini, e);
  // A new name appends a new section with the five keys in order; the old one stays.
  e.name = "hello2";
  WriteProjectEntry(ini, e);
  // MakeCmd and MakeFile were already in [hello], so they keep their lines and only their values
  // are set; Owner is untouched. The three missing keys are appended in write order. Saving also
  // drops the comment line and the hand-typed blanks, and ends each section with an empty line.
  EXPECT_EQ(test::ReadFile(path),
            "[hello]\r\nMakeCmd=make -f%s\r\nMakeFile=hello.mak\r\nOwner=me\r\nEnvSelect=ARM\r\n"
            "WorkFolder=examples/hello/\r\nBuildCmd=make -f%s -B\r\n\r\n"
            "[empty]\r\n\r\n"
            "[hello2]\r\nEnvSelect=ARM\r\nWorkFolder=examples/hello/\r\nMakeFile=hello.mak\r\n"
            "MakeCmd=make -f%s\r\nBuildCmd=make -f%s -B\r\n\r\n");
  EXPECT_EQ(ini.ReadSections(), (Names{"hello", "empty", "hello2"}));

  DeleteProjectEntry(ini, "HELLO");
  // Loading the file again shows that the deletion reached the disk and not just the memory of
  // ini.
  IniFile again = IniFile::Load(path, kUtf8);
  EXPECT_EQ(again.ReadSections(), (Names{"empty", "hello2"}));
  auto copy = ReadProjectEntry(again, "hello2");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->BuildCmd, "make -f%s -B");
  EXPECT_EQ(copy->WorkFolder, "examples/hello/");
}

TEST(Catalogue, FailedWriteKeepsTheChangeInMemory) {
  test::TempDir dir;
  IniFile ini(kUtf8);
  // The folder "gone" is never created, so the file cannot be opened for writing while the model
  // itself works normally.
  ini.set_path(dir / "gone/Morvane.ini");
  ProjectEntry e{"p", "", "./", "makefile", "make -f%s", "make -f%s -B"};
  EXPECT_THROW(WriteProjectEntry(ini, e), MrvError);
  // The entry is found although the write threw, because memory is changed before the file is
  // written. The deletion below follows the same order.
  EXPECT_TRUE(ReadProjectEntry(ini, "p"));
  EXPECT_THROW(DeleteProjectEntry(ini, "p"), MrvError);
  EXPECT_FALSE(ReadProjectEntry(ini, "p"));
}

// One stray NUL (a bad editor, a bad disk) hides every section after it from the reader; the
// next apply or delete of an unrelated project must not throw them away.
TEST(Catalogue, ANulByteKeepsTheFileFromBeingRewritten) {
  test::TempDir dir;
  const std::string path = dir / "Morvane.ini";
  using namespace std::string_literals;
  // The s suffix is needed: as a plain C string the text would end at the NUL, and [c] and [d]
  // would never reach the file.
  const std::string text =
      "[a]\r\nMakeFile=a.mak\r\n[b]\r\nMakeFile=b\0.mak\r\n[c]\r\nMakeFile=c.mak\r\n[d]\r\n"
      "MakeFile=d.mak\r\n"s;
  test::WriteFile(path, text);
  IniFile ini = IniFile::Load(path, kUtf8);
  EXPECT_EQ(ini.ReadSections(), (Names{"a", "b"}));  // the reading rule stops at the NUL
  EXPECT_TRUE(ini.ends_at_nul());
  ProjectEntry e{"new", "", "./", "makefile", "make -f%s", "make -f%s -B"};
  // A try block stands in for EXPECT_THROW because the message is examined too; ADD_FAILURE covers
  // the case that nothing is thrown.
  try {
    WriteProjectEntry(ini, e);
    ADD_FAILURE() << "no error";
  } catch (const MrvError& err) {
    const std::string what = err.what();
    // rfind with position 0 can match only at the start, so this is a prefix test: the message
    // must open with the file name and the general error, and the NUL explanation follows on the
    // next line.
    EXPECT_EQ(what.rfind("ファイル " + path + " を作成できません\r", 0), 0u) << what;
    EXPECT_NE(what.find("NUL"), std::string::npos);
    EXPECT_NE(what.find("を作成できません\r\nファイルに NUL バイトがあり"), std::string::npos);
  }
  EXPECT_THROW(DeleteProjectEntry(ini, "a"), MrvError);
  // Neither the refused write nor the refused deletion may have touched a byte of the file.
  EXPECT_EQ(test::ReadFile(path), text);
  // Once the NUL is gone the file is written as usual.
  std::string fixed = text;
  fixed.erase(fixed.find('\0'), 1);
  test::WriteFile(path, fixed);
  IniFile repaired = IniFile::Load(path, kUtf8);
  WriteProjectEntry(repaired, e);
  // [c] and [d] are visible again after the repair and survive the write; the new project comes
  // after them.
  EXPECT_EQ(IniFile::Load(path, kUtf8).ReadSections(), (Names{"a", "b", "c", "d", "new"}));
}

TEST(Catalogue, EnvChoiceList) {
  // The whole section name is compared with COMMON, so "common2" stays a choice although it begins
  // with the same letters.
  const struct {
    const char* env;
    Names choices;
  } rows[] = {
      {"[COMMON]\r\nA=1\r\n[ARM]\r\nB=2\r\n[common2]\r\nC=3\r\n", {"(None)", "ARM", "common2"}},
      {"[ARM]\r\n[Common]\r\n[x86]\r\n", {"(None)", "ARM", "x86"}},
      {"[common]\r\n[COMMON]\r\n", {"(None)", "COMMON"}},  // only the first goes
      {"", {"(None)"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.env);
    EXPECT_EQ(EnvChoiceList(IniFile::Parse(r.env, kSjis), kSjis), r.choices);
  }
  test::TempDir dir;
  // A missing file loads as an empty definition instead of throwing, which leaves just the fixed
  // first choice.
  EXPECT_EQ(EnvChoiceList(IniFile::Load(dir / "missing.env", kUtf8), kUtf8), Names{"(None)"});
}

// The tree as "index caption level parent" lines, for comparing whole trees.
std::vector<std::string> Dump(const ApTreeModel& m, const CodePage& cp) {
  // Captions are converted to UTF-8 so that one expected text serves models built in any code
  // page.
  std::vector<std::string> out;
  for (const auto& n : m.nodes)
    out.push_back(std::to_string(n.index) + " " + cp.ToUtf8(n.caption) + " " +
                  std::to_string(n.level) + " " + std::to_string(n.parent));
  return out;
}

TEST(Catalogue, TreeIndexesFollowDisplayOrder) {
  // The caption "全て" has different bytes in the two pages, so the same tree is checked under each.
  for (const CodePage* cp : {&kSjis, &kUtf8}) {
    SCOPED_TRACE(cp->name());
    IniFile ini = IniFile::Parse(
        "[A]\r\nEnvSelect=\r\n[B]\r\nEnvSelect=X\r\n[C]\r\nMakeFile=makefile\r\n", *cp);
    IniFile env = IniFile::Parse("[COMMON]\r\n[X]\r\n[Y]\r\n", *cp);
    ApTreeModel m = BuildApTree(ini, ini.ReadSections(), EnvChoiceList(env, *cp), *cp);
    // Roots and projects share one numbering. "全て" takes 0 and its three projects 1 to 3, so
    // "(None)" gets 4. A has an empty EnvSelect and C has none at all; both land there as 5 and 6,
    // which puts X at 7.
    EXPECT_EQ(Dump(m, *cp), (Names{"0 全て 0 -1", "1 A 1 0", "2 B 1 0", "3 C 1 0", "4 (None) 0 -1",
                                   "5 A 1 4", "6 C 1 4", "7 X 0 -1", "8 B 1 7", "9 Y 0 -1"}));
    EXPECT_EQ(m.roots, (std::vector<int>{0, 4, 7, 9}));
    // The argument is the tree index of the root, here 4, not its position 1 in m.roots.
    EXPECT_EQ(m.ChildrenOf(4), (std::vector<int>{5, 6}));
    EXPECT_EQ(m.ChildrenOf(9), std::vector<int>{});
  }
}

TEST(Catalogue, TreeRootOfAProject) {
  // Each row gives a catalogue, an environment file and the full tree expected. In the repeated
  // root case the choices are (None), X, (None), X, so with "全て" and its one project before them
  // the roots have indexes 2 to 5, and p goes under 5, the last X.
  const struct {
    const char* name;
    std::string catalogue, env;
    Names tree;
  } rows[] = {
      {"the tree match counts case",
       "[p]\r\nEnvSelect=arm\r\n",
       "[ARM]\r\nK=1\r\n",
       {"0 全て 0 -1", "1 p 1 0", "2 (None) 0 -1", "3 p 1 2", "4 ARM 0 -1"}},
      {"a project named like an environment",
       "[ARM]\r\nEnvSelect=ARM\r\n[q]\r\nEnvSelect=ARM\r\n",
       "[ARM]\r\n",
       {"0 全て 0 -1", "1 ARM 1 0", "2 q 1 0", "3 (None) 0 -1", "4 ARM 0 -1", "5 ARM 1 4",
        "6 q 1 4"}},
      {"a repeated root takes the projects on its last occurrence",
       "[p]\r\nEnvSelect=X\r\n",
       "[X]\r\n[(None)]\r\n[X]\r\n",
       {"0 全て 0 -1", "1 p 1 0", "2 (None) 0 -1", "3 X 0 -1", "4 (None) 0 -1", "5 X 0 -1",
        "6 p 1 5"}},
      {"no matching root: the last (None) root",
       "[p]\r\nEnvSelect=Z\r\n",
       "[(None)]\r\n",
       {"0 全て 0 -1", "1 p 1 0", "2 (None) 0 -1", "3 (None) 0 -1", "4 p 1 3"}},
      {"a section without lines goes under (None)",
       "[X1]\r\nEnvSelect=X\r\n[bare]\r\n[X2]\r\nEnvSelect=X\r\n",
       "[X]\r\n",
       {"0 全て 0 -1", "1 X1 1 0", "2 bare 1 0", "3 X2 1 0", "4 (None) 0 -1", "5 bare 1 4",
        "6 X 0 -1", "7 X1 1 6", "8 X2 1 6"}},
      {"an empty catalogue has the roots only",
       "",
       "[COMMON]\r\n[A]\r\n",
       {"0 全て 0 -1", "1 (None) 0 -1", "2 A 0 -1"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    IniFile ini = IniFile::Parse(r.catalogue, kUtf8);
    ApTreeModel m = BuildApTree(ini, ini.ReadSections(),
                                EnvChoiceList(IniFile::Parse(r.env, kUtf8), kUtf8), kUtf8);
    EXPECT_EQ(Dump(m, kUtf8), r.tree);
  }
}

// The layout updated after writes (a project moved to another environment, a case-blind
// duplicate, a new project appended) gives what laying the tree out again gives.
TEST(Catalogue, UpdatedTreeLayoutEqualsAFreshOne) {
  const CodePage cp = CodePage::FromName("UTF-8");
  // b and B, at positions 1 and 3, differ only in case, so a write to b has both of them placed
  // again.
  IniFile ini = IniFile::Parse(
      "[A]\nEnvSelect=X\n[b]\nEnvSelect=Y\n[C]\nEnvSelect=\n[B]\nEnvSelect=X\n[D]\n", cp);
  const Names env{"(None)", "X", "Y"};
  Names sections = ini.ReadSections();
  ApTreeLayout layout = LayOutApTree(ini, sections, env, cp);
  // The writes build on each other, so a mistake in one update would carry into the next
  // comparison. No root is called Z, which sends b to "(None)"; New and N2 do not exist yet and
  // are appended.
  struct Write {
    const char* name;
    const char* env;
  } writes[] = {{"A", "Y"}, {"b", "Z"}, {"C", "X"}, {"New", "Y"}, {"A", "X"}, {"N2", ""}};
  for (const Write& w : writes) {
    ini.WriteString(w.name, "EnvSelect", w.env);
    // The count has to be taken before the list is refreshed, since the update treats positions
    // from it onwards as new. For "New" it is 5 while the refreshed list holds 6 names.
    const size_t previous = sections.size();
    sections = ini.ReadSections();
    UpdateApTreeLayout(layout, ini, sections, previous, w.name, cp);
    const ApTreeLayout fresh = LayOutApTree(ini, sections, env, cp);
    EXPECT_EQ(layout.children, fresh.children) << w.name;
    EXPECT_EQ(layout.root_index, fresh.root_index) << w.name;
    EXPECT_EQ(layout.root_of, fresh.root_of) << w.name;
  }
  // Locate names every node of the tree and nothing past it.
  const ApTreeModel model = BuildApTree(ini, sections, env, cp);
  for (const ApTreeNode& node : model.nodes) {
    size_t root = 0;
    int child = 0;
    ASSERT_TRUE(layout.Locate(node.index, root, child));
    // For a root the index found must be the node's own; for a project it must be that of its
    // parent.
    EXPECT_EQ(layout.root_index[root], node.level == 0 ? node.index : node.parent);
    if (node.level == 1) {
      // child counts within the root. The children list turns it into a position in sections,
      // whose name must be the node's caption.
      EXPECT_EQ(sections[layout.children[root][child]], node.caption);
    }
  }
  size_t root = 0;
  int child = 0;
  // The number of nodes is one past the last index, and -1 is one before the first; neither names
  // a node.
  EXPECT_FALSE(layout.Locate(static_cast<int>(model.nodes.size()), root, child));
  EXPECT_FALSE(layout.Locate(-1, root, child));
}

TEST(Catalogue, LocateCatalogueWindows) {
  const std::string exe = "C:\\Tools\\Wb\\Morvane.exe";
  const std::string def = "C:\\Tools\\Wb\\Morvane.ini";
  // In CP932 the second byte of this character is 0x5C, the same value as a backslash. A test of
  // the last byte alone would take the folder for one that already ends in a separator and leave
  // the separator out.
  const std::string hyo = "\x95\x5C";  // 表
  const struct {
    const char* name;
    std::string mrv_ini_dir;
    Names args;
    std::string path;
  } rows[] = {
      {"default", "", {}, def},
      {"MRVINIDIR", "D:\\cat", {}, "D:\\cat\\Morvane.ini"},
      {"MRVINIDIR with separator", "D:\\cat\\", {}, "D:\\cat\\Morvane.ini"},
      {"MRVINIDIR ending in a 0x5C trail byte", "D:\\" + hyo, {}, "D:\\" + hyo + "\\Morvane.ini"},
      {"relocation upper-cases", "", {"/p=d:\\work"}, "D:\\WORK\\Morvane.ini"},
      {"no doubled separator", "", {"-P=D:\\WORK\\"}, "D:\\WORK\\Morvane.ini"},
      {"/P= alone restores the default over MRVINIDIR", "D:\\cat", {"/P="}, def},
      {"the later relocation wins",
       "D:\\cat",
       {"/P=e:\\a", "x.mak", "-p=f:\\b"},
       "F:\\B\\Morvane.ini"},
      {"a relocation after /P= ", "", {"/P=", "/P=g:"}, "G:\\Morvane.ini"},
      {"relocation keeps double-byte names", "", {"/P=c:\\" + hyo}, "C:\\" + hyo + "\\Morvane.ini"},
      {"relative folders stay relative", "cat", {}, "cat\\Morvane.ini"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Relocation folders come from the real command line scan, so its rules are covered too:
    // "/p=d:\work" ends up in upper case, whereas the MRVINIDIR folder keeps its letters. "/P="
    // yields an empty folder, which goes back to the default, and a later "/P=g:" still overrides
    // that.
    auto scan = ScanCommandLine(r.args, PathStyle::Windows, kSjis);
    EXPECT_EQ(
        LocateCatalogue(exe, r.mrv_ini_dir, scan.relocation_folders, PathStyle::Windows, kSjis),
        r.path);
  }
}

TEST(Catalogue, LocateCataloguePosix) {
  const std::string exe = "/opt/Wb/Morvane";
  const std::string def = "/opt/Wb/Morvane.ini";
  // The program has no extension here, so ".ini" is added rather than put in place of ".exe".
  // Folder names keep their case. No byte of a multibyte UTF-8 character can equal "/", so the
  // folder ending in one simply gets its separator.
  const struct {
    const char* name;
    std::string mrv_ini_dir;
    Names args;
    std::string path;
  } rows[] = {
      {"default: the extension is appended", "", {}, def},
      {"MRVINIDIR", "/srv/cat", {}, "/srv/cat/Morvane.ini"},
      {"MRVINIDIR with separator", "/srv/cat/", {}, "/srv/cat/Morvane.ini"},
      {"MRVINIDIR ending in a multibyte character",
       "/srv/\xE8\xA1\xA8",
       {},
       "/srv/\xE8\xA1\xA8/Morvane.ini"},
      {"relocation keeps the folder's letters", "", {"/p=/srv/Work"}, "/srv/Work/Morvane.ini"},
      {"no doubled separator", "", {"-P=/srv/Work/"}, "/srv/Work/Morvane.ini"},
      {"/P= alone restores the default over MRVINIDIR", "/srv/cat", {"-p="}, def},
      {"the later relocation wins",
       "/srv/cat",
       {"-P=/a", "/home/u/x.mak", "/P=/b"},
       "/b/Morvane.ini"},
      {"relative folders stay relative", "", {"-P=cat"}, "cat/Morvane.ini"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto scan = ScanCommandLine(r.args, PathStyle::Posix, kUtf8);
    EXPECT_EQ(LocateCatalogue(exe, r.mrv_ini_dir, scan.relocation_folders, PathStyle::Posix, kUtf8),
              r.path);
  }
}

TEST(Catalogue, FindProjectByMakeFileComparesStoredTexts) {
  IniFile ini = IniFile::Parse(
      "[p]\r\nWorkFolder=Src/App/\r\nMakeFile=App.mak\r\n[bare]\r\n[q]\r\nMakeFile=x\r\n", kSjis);
  // The last two columns are the results in Windows and Posix style. "Src/App" fails in both
  // because the stored folder ends with a separator. For "bare" both keys would read as "" and
  // equal the arguments, yet the result is false since the section holds no line.
  const struct {
    const char* name;
    const char* folder;
    const char* file;
    bool windows, posix;
  } rows[] = {
      {"p", "Src/App/", "App.mak", true, true},
      {"P", "src/app/", "app.MAK", true, false},     // the section name is case-blind in both
      {"p", "./Src/App/", "App.mak", false, false},  // not resolved
      {"p", "Src/App", "App.mak", false, false},
      {"bare", "", "", false, false},
      {"q", "", "x", true, true},  // a missing key reads as ""
      {"none", "", "", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + r.folder + " " + r.file);
    // Both calls use the same code page, so a difference between the two results can come only
    // from the path style.
    EXPECT_EQ(FindProjectByMakeFile(ini, r.name, r.folder, r.file, PathStyle::Windows, kSjis),
              r.windows);
    EXPECT_EQ(FindProjectByMakeFile(ini, r.name, r.folder, r.file, PathStyle::Posix, kSjis),
              r.posix);
  }
}

// The window's section list (a snapshot of the names) gives the tree that a list of strings
// gives, also where a project names "全て" itself and is listed under it twice.
TEST(Catalogue, TreeOfASnapshotOfNames) {
  const CodePage cp = CodePage::FromName("UTF-8");
  const std::string all = AllNodeCaption(cp);
  IniFile ini = IniFile::Parse(
      "[A]\nEnvSelect=X\n[b]\nEnvSelect=" + all + "\n[C]\n[E]\nEnvSelect=X\n[D]\nEnvSelect=Y\n",
      cp);
  const Names env{"(None)", "X", "Y"};
  EXPECT_EQ(Dump(BuildApTree(ini, ini.Names(), env, cp), cp),
            Dump(BuildApTree(ini, ini.ReadSections(), env, cp), cp));
  // b names "全て" as its environment, so its second entry stands right after the first, at 2 and 3,
  // and not at the end. Five sections thus give six children, and "(None)" starts at 7.
  EXPECT_EQ(Dump(BuildApTree(ini, ini.Names(), env, cp), cp),
            (Names{"0 全て 0 -1", "1 A 1 0", "2 b 1 0", "3 b 1 0", "4 C 1 0", "5 E 1 0", "6 D 1 0",
                   "7 (None) 0 -1", "8 C 1 7", "9 X 0 -1", "10 A 1 9", "11 E 1 9", "12 Y 0 -1",
                   "13 D 1 12"}));
  // Writes that move a project to "全て" and away again, and appended projects.
  SectionNames sections = ini.Names();
  ApTreeLayout layout = LayOutApTree(ini, sections, env, cp);
  // The chain switches the double listing off and on: b leaves "全て", C enters it, the write to "c"
  // reaches section C and takes it out again, and N3 is appended inside it.
  const struct {
    const char* name;
    std::string env;
  } writes[] = {{"b", "X"}, {"New", "Y"}, {"C", all}, {"N2", ""}, {"c", ""}, {"N3", all}};
  for (const auto& w : writes) {
    ini.WriteString(w.name, "EnvSelect", w.env);
    const size_t previous = sections.size();
    sections = ini.Names();
    UpdateApTreeLayout(layout, ini, sections, previous, w.name, cp);
    // The fresh layout is made from a list of strings and the updated one from snapshots, so this
    // also compares the two overloads.
    const ApTreeLayout fresh = LayOutApTree(ini, ini.ReadSections(), env, cp);
    EXPECT_EQ(layout.children, fresh.children) << w.name;
    EXPECT_EQ(layout.root_index, fresh.root_index) << w.name;
    EXPECT_EQ(layout.root_of, fresh.root_of) << w.name;
  }
  // Eight sections exist by now and only N3 still names "全て", which makes nine children.
  EXPECT_EQ(layout.children[0].size(), sections.size() + 1);  // N3 twice
}

}  // namespace
}  // namespace mrv
