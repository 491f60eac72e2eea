/*
 * Exercises the XDG association against real files: the association tests build temporary data and
 * config folders, seed the glob, list or entry files a case needs, drive Set, Clear and
 * NotifyChange, then compare what is on disk with the status read back. Several run the real
 * desktop tools over the system's /usr/share, so those tools and the stock make-file type must be
 * installed. Where rebuilt databases do not matter, a runner that just returns 0 replaces them.
 * The last test covers the environment lookup alone and changes process-wide variables, which it
 * puts back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/codepage.h"
#include "core/mime_globs.h"
#include "core/mimeapps.h"
#include "core/mrv_error.h"
#include "platform/file_association.h"
#include "tests/support/test_support.h"

namespace mrv::test {
namespace {

namespace fs = std::filesystem;

// The default group comes last and the text ends in a newline, so Set has to add exactly one line
// at the very end; the expected texts below rely on that.
const char kUserList[] =
    "[Added Associations]\n"
    "text/plain=editor.desktop;\n"
    "\n"
    "[Default Applications]\n"
    "text/html=firefox.desktop;\n";

// Temporary XDG folders over the system's own MIME database (read only).
struct Folders {
  TempDir dir;
  // Initialized from dir, so it must stay declared after it. Neither subfolder is created here,
  // which lets a test tell whether Set made one.
  XdgFolders xdg{dir / "data", dir / "config", {"/usr/share"}};
  std::string Entry() const { return xdg.data_home + "/applications/morvane-mak.desktop"; }
  std::string Package() const { return xdg.data_home + "/mime/packages/morvane-mak.xml"; }
  std::string List() const { return xdg.config_home + "/mimeapps.list"; }
  // The type the desktop gives a make file, after its databases were rebuilt.
  std::string MakType() const {
    // The user's folder comes before the system's, the same order AssociatedCommand searches in.
    std::vector<std::vector<GlobRule>> files;
    for (const std::string& d : {xdg.data_home, std::string("/usr/share")})
      files.push_back(ParseGlobs2(ReadFile(d + "/mime/globs2")));
    return MimeTypeForFileName(files, "build.mak");
  }
};

// Every failed step throws this one text, so a test has to look at the files left behind to know
// how far Set got.
std::string SetError() { return CodePage::Current().FromUtf8("'' の設定に失敗しました"); }

TEST(XdgFileAssociation, SetThenClearOverTheRealDatabases) {
  Folders f;
  WriteFile(f.List(), kUserList);
  auto assoc = MakeXdgFileAssociation(f.xdg);
  EXPECT_EQ(assoc->AssociatedCommand(), "");
  // Checks the starting point: without a stock mapping, its return after Clear would prove
  // nothing.
  EXPECT_EQ(f.MakType(), "text/x-makefile");

  // The space forces a quoted command. No file is made at this path, so Set has to succeed without
  // one.
  const std::string program = f.dir / "my tools/Morvane";
  assoc->Set(program);
  // Set writes only the package source; the globs2 file that both lookups below read is built from
  // it here. Our weight of 60 then beats the stock 50.
  assoc->NotifyChange();
  EXPECT_EQ(f.MakType(), kMakMimeType);
  EXPECT_EQ(assoc->AssociatedCommand(), "\"" + program + "\" %f");
  EXPECT_EQ(RunTool({"desktop-file-validate", f.Entry()}), 0);
  EXPECT_NE(ReadFile(f.Package()).find("<comment>MorvaneWファイル</comment>"), std::string::npos);
  EXPECT_EQ(ReadFile(f.List()),
            std::string(kUserList) + "text/x-mak-mrv-file=morvane-mak.desktop;\n");
  // update-desktop-database saw the entry.
  EXPECT_NE(ReadFile(f.xdg.data_home + "/applications/mimeinfo.cache").find(kMakMimeType),
            std::string::npos);

  // A second Set changes nothing more.
  assoc->Set(program);
  EXPECT_EQ(ReadFile(f.List()),
            std::string(kUserList) + "text/x-mak-mrv-file=morvane-mak.desktop;\n");

  assoc->Clear();
  // Clear removes the package but not the built globs2, which would go on naming our type without
  // this rebuild.
  assoc->NotifyChange();
  EXPECT_EQ(assoc->AssociatedCommand(), "");
  EXPECT_EQ(f.MakType(), "text/x-makefile");  // the stock mapping is back
  EXPECT_FALSE(fs::exists(f.Entry()));
  EXPECT_FALSE(fs::exists(f.Package()));
  EXPECT_EQ(ReadFile(f.List()), kUserList);
  assoc->Clear();  // nothing left to remove: no failure
}

TEST(XdgFileAssociation, StatusNeedsOurTypeOurDefaultAndACommand) {
  const char kOurs[] = "60:text/x-mak-mrv-file:*.mak\n";
  const char kDefault[] = "[Default Applications]\ntext/x-mak-mrv-file=morvane-mak.desktop;\n";
  // Two levels of escaping: the file holds two backslashes before $x, undoing the desktop string
  // escape leaves one, and that one belongs to the command's own quoting, so the status keeps it.
  const char kEntry[] = "[Desktop Entry]\nType=Application\nExec=\"/other/copy\\\\$x\" %f\n";
  // Globs are written as built lines of weight, type and pattern; 40 loses to the stock 50 where
  // 60 wins. An empty list or entry means that the file is not created at all.
  struct Row {
    const char* what;
    std::string globs, list, entry;
    std::string status;
  } rows[] = {
      {"in place, whichever program it names", kOurs, kDefault, kEntry, "\"/other/copy\\$x\" %f"},
      {"stock glob wins", "40:text/x-mak-mrv-file:*.mak\n", kDefault, kEntry, ""},
      {"type in another case", "60:text/X-MAK-MRV-FILE:*.mak\n",
       "[Default Applications]\ntext/X-MAK-MRV-FILE=morvane-mak.desktop;\n", kEntry, ""},
      {"another default", kOurs, "[Default Applications]\ntext/x-mak-mrv-file=other.desktop;\n",
       kEntry, ""},
      {"a listed default that is not installed is passed over", kOurs,
       "[Default Applications]\ntext/x-mak-mrv-file=gone.desktop;morvane-mak.desktop;\n", kEntry,
       "\"/other/copy\\$x\" %f"},
      {"no default", kOurs, "", kEntry, ""},
      {"no entry", kOurs, kDefault, "", ""},
      {"empty command", kOurs, kDefault, "[Desktop Entry]\nExec=\n", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Folders f;
    WriteFile(f.xdg.data_home + "/mime/globs2", r.globs);
    if (!r.list.empty()) WriteFile(f.List(), r.list);
    if (!r.entry.empty()) WriteFile(f.Entry(), r.entry);
    EXPECT_EQ(MakeXdgFileAssociation(f.xdg, [](const auto&) { return 0; })->AssociatedCommand(),
              r.status);
  }
}

TEST(XdgFileAssociation, AFailedStepLeavesNoBrokenMapping) {
  // Each step is broken by a file standing where its folder or file must go.
  struct Row {
    const char* what;
    std::string blocker;  // relative to the temporary folder; a folder when it ends in "/"
    // Follows from the order entry, list, package: a blocked list leaves the entry behind, and a
    // blocked package leaves both.
    bool entry_written, default_written;
  } rows[] = {
      {"desktop entry", "data/applications", false, false},
      {"mimeapps.list", "config/mimeapps.list/", true, false},
      {"mime package", "data/mime/packages", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Folders f;
    if (r.blocker.back() == '/')
      fs::create_directories(f.dir.path() / r.blocker);
    else
      WriteFile(f.dir.path() / r.blocker, "in the way");
    auto assoc = MakeXdgFileAssociation(f.xdg);
    try {
      assoc->Set(f.dir / "Morvane");
      ADD_FAILURE() << "Set went through";
    } catch (const MrvError& e) {
      EXPECT_EQ(e.what(), SetError());
    }
    EXPECT_EQ(fs::exists(f.Entry()), r.entry_written);
    // The regular-file test must come first, because in the mimeapps.list row a folder stands at
    // this path and cannot be read as text.
    EXPECT_EQ(
        fs::is_regular_file(f.List()) && ReadFile(f.List()).find(kMakMimeType) != std::string::npos,
        r.default_written);
    EXPECT_FALSE(fs::exists(f.Package()));
    // In the last row the packages path is a plain file, so the rebuild itself may fail;
    // NotifyChange ignores the result and the stock type has to hold anyway.
    assoc->NotifyChange();
    EXPECT_EQ(f.MakType(), "text/x-makefile");
    EXPECT_EQ(assoc->AssociatedCommand(), "");
  }
}

TEST(XdgFileAssociation, AwkwardProgramPathsRunThroughTheDesktop) {
  // The desktop's own launcher reads the entry: the program gets the file as its one argument.
  for (std::string name : {"a b", "q\"uote", "d$HOME", "ツール", "b`tick`", "back\\slash"}) {
    SCOPED_TRACE(name);
    Folders f;
    const std::string program = f.dir / (name + "/Morvane");
    fs::create_directories(fs::path(program).parent_path());
    // The recorder stands in for the program and notes the arguments it was started with.
    fs::copy_file(RecorderPath(), program);
    auto assoc = MakeXdgFileAssociation(f.xdg);
    assoc->Set(program);
    EXPECT_EQ(RunTool({"desktop-file-validate", f.Entry()}), 0);
    const std::string record = f.dir / "record";
    // The blank in the name would show up as two arguments if the launcher split the path.
    const std::string file = f.dir / "x y.mak";
    WriteFile(file, "all:\n");
    // Set before the launch so that the started program inherits it.
    setenv("MRV_RECORD_FILE", record.c_str(), 1);
    EXPECT_EQ(RunTool({"gio", "launch", f.Entry(), file}), 0);
    unsetenv("MRV_RECORD_FILE");
    // The launcher may return before the program has written its record.
    auto runs = WaitForRecordings(record, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, std::vector<std::string>{file});
  }
}

TEST(XdgFileAssociation, APathNoEntryCanHoldIsRefusedBeforeAnyWrite) {
  for (std::string program :
       {"/a\nb/Morvane", "/a\rb/Morvane", "/100%/Morvane", "/\x83\x63\x81\x5b\x83\x8b/M"}) {
    Folders f;
    auto assoc = MakeXdgFileAssociation(f.xdg);
    try {
      assoc->Set(program);
      ADD_FAILURE() << "Set went through";
    } catch (const MrvError& e) {
      EXPECT_EQ(e.what(), SetError());
    }
    // Even an empty folder would fail this: the path has to be refused before the first
    // MakeFolders call.
    EXPECT_FALSE(fs::exists(f.xdg.data_home));
    EXPECT_FALSE(fs::exists(f.xdg.config_home));
  }
}

TEST(XdgFileAssociation, ALinkedListStaysALink) {
  Folders f;
  WriteFile(f.dir / "dotfiles/mimeapps.list", kUserList);
  fs::create_directories(f.xdg.config_home);
  fs::create_symlink(f.dir / "dotfiles/mimeapps.list", f.List());
  auto assoc = MakeXdgFileAssociation(f.xdg, [](const auto&) { return 0; });
  assoc->Set(f.dir / "Morvane");
  // Set resolves the link and writes to its target; replacing the file at the link's own path
  // would turn the link into a plain file.
  EXPECT_TRUE(fs::is_symlink(f.List()));
  EXPECT_NE(ReadFile(f.dir / "dotfiles/mimeapps.list").find(kMakMimeType), std::string::npos);
  assoc->Clear();
  EXPECT_TRUE(fs::is_symlink(f.List()));
  EXPECT_EQ(ReadFile(f.dir / "dotfiles/mimeapps.list"), kUserList);
}

TEST(XdgFileAssociation, ClearGivesTheListBackAsItWasBeforeTheSet) {
  // A missing file and an empty one both read as empty text, but only the missing one is recorded
  // as created, so Clear deletes the first and leaves the second empty. The other rows vary line
  // ends, a missing final newline, and an earlier default whose blanks and tab must survive the
  // record.
  const std::optional<std::string> lists[] = {
      std::nullopt,
      "",
      "\n",
      kUserList,
      "[Added Associations]\ntext/plain=editor.desktop;",
      "[Default Applications]\n",
      "[Default Applications]\r\ntext/html=firefox.desktop;\r\n",
      "[Default Applications]\ntext/x-mak-mrv-file=mine.desktop;\n",
      "[Default Applications]\n  text/x-mak-mrv-file = mine.desktop;\tother.desktop;  \n",
      "# only a comment",
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.value_or("(no file)"));
    Folders f;
    if (list) WriteFile(f.List(), *list);
    auto assoc = MakeXdgFileAssociation(f.xdg, [](const auto&) { return 0; });
    assoc->Set(f.dir / "Morvane");
    EXPECT_EQ(RunTool({"desktop-file-validate", f.Entry()}), 0);
    // An earlier default such as mine.desktop must be replaced, not merely listed after ours.
    EXPECT_EQ(DefaultApplications(ReadFile(f.List()), kMakMimeType),
              std::vector<std::string>{kMakDesktopId});
    // The list already holds our line, so a fresh record would be blank and Clear could no longer
    // bring back mine.desktop.
    assoc->Set(f.dir / "Morvane");  // again: the first set's record stays
    assoc->Clear();
    if (list)
      EXPECT_EQ(ReadFile(f.List()), *list);
    else
      EXPECT_FALSE(fs::exists(f.List()));
    EXPECT_FALSE(fs::exists(f.Entry()));
  }
}

TEST(XdgFileAssociation, FoldersFromTheEnvironment) {
  struct Row {
    // A null pointer means unset and "" means set but empty; both give the defaults. "::/z:"
    // splits into three empty parts and /z, so only /z remains, while "rel" leaves nothing usable
    // and falls back to the standard pair.
    const char *data, *config, *dirs, *home;
    XdgFolders expected;
  } rows[] = {
      {"/d", "/c", "/x:/y", "/h", {"/d", "/c", {"/x", "/y"}}},
      {nullptr,
       nullptr,
       nullptr,
       "/h",
       {"/h/.local/share", "/h/.config", {"/usr/local/share", "/usr/share"}}},
      {"", "", "::/z:", "/h", {"/h/.local/share", "/h/.config", {"/z"}}},
      // The desktop ignores a relative folder: one written there would never be seen.
      {"data", "./config", "rel:/z:x/y", "/h", {"/h/.local/share", "/h/.config", {"/z"}}},
      {"data",
       "config",
       "rel",
       "/h",
       {"/h/.local/share", "/h/.config", {"/usr/local/share", "/usr/share"}}},
  };
  const char* names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "HOME"};
  // Copies, because setenv may invalidate what getenv returned; nullopt keeps an unset variable
  // apart from an empty one.
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names)
    saved.push_back(std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt);
  for (const Row& r : rows) {
    // Must stay in the order of names, since the two arrays are paired by index.
    const char* values[] = {r.data, r.config, r.dirs, r.home};
    for (int i = 0; i < 4; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    XdgFolders got = XdgFolders::FromEnvironment();
    EXPECT_EQ(got.data_home, r.expected.data_home);
    EXPECT_EQ(got.config_home, r.expected.config_home);
    EXPECT_EQ(got.data_dirs, r.expected.data_dirs);
  }
  // Reached even after a failed comparison, as EXPECT does not leave the test, so later tests see
  // the original environment.
  for (int i = 0; i < 4; ++i)
    saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
}  // namespace mrv::test
