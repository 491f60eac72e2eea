#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "core/mrv_error.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

TEST(AppSettingsTable, DesignDefaults) {
  AppSettings s;
  EXPECT_EQ(s.Tool1Opt, "-COM2 -P%s");
  EXPECT_EQ(s.Tool2Opt, "%s");
  EXPECT_EQ(s.Tool3Title, "Tool3Title");
  EXPECT_EQ(s.Tool3Prog, s.Tool1Prog);
  EXPECT_EQ(s.Tool3Opt, "-COM2 -P%s");
  EXPECT_FALSE(s.Tool1Title.empty());
  EXPECT_FALSE(s.Tool2Prog.empty());
  // Plain numbers, so that a change of the modifier constants shows up: 49226 is 0xC04A, Ctrl and
  // Alt over J at 0x4A. The letters run J, K, L, I, O, which is why the fourth number is the
  // lowest.
  const ShortCut keys[] = {49226, 49227, 49228, 49225, 49231};
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(s.HotKey(n), keys[n - 1]) << n;
    EXPECT_TRUE(s.HotKeyEnable(n)) << n;
  }
  EXPECT_FALSE(s.ViewerAuto);
  EXPECT_TRUE(s.WorkTmpKeep);
  EXPECT_FALSE(s.ExecWindowDisp);
  EXPECT_TRUE(s.ExecFinBeep);
  EXPECT_TRUE(s.SaveLastApSel);
  EXPECT_TRUE(s.NyacusUseCheck);
}

TEST(AppSettingsTable, StorageOrderAndKinds) {
  // Written out by hand instead of taken from the table, so that a reordered row fails here.
  const char* order[] = {"EditorProg",    "EditorOpt",     "ViewerProg",    "ViewerOpt",
                         "ViewerAuto",    "WorkTmpKeep",   "FilerProg",     "FilerOpt",
                         "Tool1Title",    "Tool1Prog",     "Tool1Opt",      "Tool2Title",
                         "Tool2Prog",     "Tool2Opt",      "Tool3Title",    "Tool3Prog",
                         "Tool3Opt",      "HotKey1",       "HotKey2",       "HotKey3",
                         "HotKey4",       "HotKey5",       "HotKey1Enable", "HotKey2Enable",
                         "HotKey3Enable", "HotKey4Enable", "HotKey5Enable", "ExecWindowDisp",
                         "ExecFinBeep",   "SaveLastApSel", "NyacusUseCheck"};
  const auto& fields = SettingFields();
  // The loop indexes order by the table's size, so unequal sizes must stop the test.
  ASSERT_EQ(fields.size(), std::size(order));
  std::set<std::string_view> detected;
  for (size_t i = 0; i < fields.size(); ++i) {
    const SettingField& f = fields[i];
    EXPECT_EQ(f.name, order[i]);
    // Compared in both directions: the pointer for the kind is set and the others are null.
    EXPECT_EQ(f.text != nullptr, f.kind == SettingKind::Text) << f.name;
    EXPECT_EQ(f.flag != nullptr, f.kind == SettingKind::Flag) << f.name;
    EXPECT_EQ(f.key != nullptr, f.kind == SettingKind::KeyCombination) << f.name;
    if (f.detected) detected.insert(f.name);
  }
  // The same six fields that ApplyDetectedPrograms overwrites.
  EXPECT_EQ(detected, (std::set<std::string_view>{"EditorProg", "EditorOpt", "ViewerProg",
                                                  "ViewerOpt", "FilerProg", "FilerOpt"}));
  EXPECT_EQ(fields[kFieldsBeforeToolCaptions - 1].name, "Tool3Opt");
}

// Folders of stand-in programs: each name becomes an executable file.
void MakePrograms(const test::TempDir& dir, const std::string& sub,
                  std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string path = dir / (sub + "/" + name);
    test::WriteFile(path, "#!/bin/sh\n");
    // Detection asks for execute permission, which is what sets these files apart from the c/geany
    // written below.
    chmod(path.c_str(), 0755);
  }
}

TEST(ProgramDetection, FirstEditorAlongPathWins) {
  test::TempDir dir;
  // Folder a lacks the better candidate geany, b lacks the opener, and c has a geany that cannot
  // be run; the rows combine them.
  MakePrograms(dir, "a", {"kate", "xdg-open"});
  MakePrograms(dir, "b", {"gedit", "geany"});
  test::WriteFile(dir / "c/geany", "not executable");
  std::string a = dir / "a", b = dir / "b", c = dir / "c";
  struct Row {
    std::string path;
    std::string editor, editor_opt, viewer_opt, filer;
  } rows[] = {
      // geany is the first candidate even when kate comes first on PATH.
      {a + ":" + b, b + "/geany", "+%d %s", "+1 %s", a + "/xdg-open"},
      {a, a + "/kate", "-l %d %s", "-l 1 %s", a + "/xdg-open"},
      // An entry that is not executable does not count.
      {c + ":" + a, a + "/kate", "-l %d %s", "-l 1 %s", a + "/xdg-open"},
      // No opener on PATH: its bare name.
      {b, b + "/geany", "+%d %s", "+1 %s", "xdg-open"},
  };
  for (const auto& r : rows) {
    DetectedPrograms d = DetectPrograms(PathLookup(r.path));
    EXPECT_EQ(d.EditorProg, r.editor) << r.path;
    EXPECT_EQ(d.ViewerProg, r.editor) << r.path;
    EXPECT_EQ(d.EditorOpt, r.editor_opt) << r.path;
    EXPECT_EQ(d.ViewerOpt, r.viewer_opt) << r.path;
    EXPECT_EQ(d.FilerProg, r.filer) << r.path;
    EXPECT_EQ(d.FilerOpt, "%s") << r.path;
  }
}

TEST(ProgramDetection, NoEditorGivesTheOpenerForAllThree) {
  test::TempDir dir;
  // vi is on the path but is not a candidate, so it must not be chosen.
  MakePrograms(dir, "bin", {"xdg-open", "vi"});
  DetectedPrograms d = DetectPrograms(PathLookup(dir / "bin"));
  std::string opener = dir / "bin/xdg-open";
  EXPECT_EQ(d.EditorProg, opener);
  EXPECT_EQ(d.ViewerProg, opener);
  EXPECT_EQ(d.FilerProg, opener);
  EXPECT_EQ(d.EditorOpt, "%s");
  EXPECT_EQ(d.ViewerOpt, "%s");
  EXPECT_EQ(d.FilerOpt, "%s");
  // The list has a missing folder and an empty entry before the right one, and the search has to
  // go on past both.
  EXPECT_EQ(FindProgramOnPath("vi", "/nonexistent::" + (dir / "bin")), dir / "bin/vi");
  EXPECT_EQ(FindProgramOnPath("", dir / "bin"), "");
}

// A settings key in memory that records the order of what was asked of it.
class RecordingKey : public SettingsKey {
 public:
  bool exists = true;
  bool can_create = true;
  std::map<std::string, std::string> strings;
  std::map<std::string, int> ints;
  std::string fail_on;  // a read or write of this value throws
  std::vector<std::string> log;

  bool Open(bool create) override {
    log.push_back(create ? "open+" : "open");
    if (!exists && create && can_create) exists = true;
    return exists;
  }
  void Close() override { log.push_back("close"); }
  // Not logged, so a flag that is not stored leaves no trace in the log, whereas a missing text
  // still shows as a read.
  bool ValueExists(std::string_view name) override {
    return strings.count(std::string(name)) || ints.count(std::string(name));
  }
  std::string ReadString(std::string_view name) override {
    Touch("r", name);
    auto it = strings.find(std::string(name));
    return it == strings.end() ? std::string() : it->second;
  }
  bool ReadBool(std::string_view name) override {
    Touch("r", name);
    // at throws for a missing value, so a load that skips ValueExists fails the test.
    return ints.at(std::string(name)) != 0;
  }
  void WriteString(std::string_view name, const std::string& value) override {
    Touch("w", name);
    strings[std::string(name)] = value;
  }
  void WriteBool(std::string_view name, bool value) override {
    Touch("w", name);
    ints[std::string(name)] = value ? 1 : 0;
  }

 private:
  void Touch(const char* what, std::string_view name) {
    // Throws before the log entry and before the caller stores anything, so a failed access leaves
    // no mark.
    if (name == fail_on) throw MrvError("'" + std::string(name) + "' failed");
    log.push_back(std::string(what) + " " + std::string(name));
  }
};

// Editor and viewer differ here, unlike in the result of DetectPrograms, so that swapped fields
// would show.
DetectedPrograms Detected() { return {"/e", "+%d %s", "/v", "+1 %s", "/f", "%s"}; }

TEST(LoadSettings, MissingKeyKeepsDefaultsAndCaptions) {
  RecordingKey key;
  key.exists = false;
  AppSettings s;
  // Changed before the load to show that a missing key does not bring the design defaults back.
  s.Tool3Title = "typed";
  bool captions_set = false;
  EXPECT_FALSE(LoadSettings(s, key, Detected(), [&](const auto&) { captions_set = true; }));
  EXPECT_EQ(s.EditorProg, "/e");
  EXPECT_EQ(s.ViewerOpt, "+1 %s");
  EXPECT_EQ(s.Tool3Title, "typed");
  EXPECT_FALSE(captions_set);
  // A key that did not open is not closed.
  EXPECT_EQ(key.log, std::vector<std::string>{"open"});
}

TEST(LoadSettings, ReadsInOrderByKindWithCaptionsAfterTool3Opt) {
  RecordingKey key;
  // Covers texts that are stored, emptied and absent, and key combinations in lower case, in caret
  // form, with modifiers in another order, unreadable and empty.
  key.strings = {{"EditorProg", "/stored/editor"},
                 {"FilerOpt", ""},
                 {"Tool3Title", ""},
                 {"Tool1Title", "Term"},
                 {"HotKey1", "ctrl+alt+j"},
                 {"HotKey2", "^J"},
                 {"HotKey3", "Alt+Shift+F5"},
                 {"HotKey4", "Ctrl+Alt+Foo"},
                 {"HotKey5", ""}};
  key.ints = {{"ViewerAuto", 5}, {"WorkTmpKeep", 0}, {"NyacusUseCheck", 0}};
  AppSettings s;
  std::array<std::string, 3> captions;
  size_t captions_at = 0;
  ASSERT_TRUE(LoadSettings(s, key, Detected(), [&](const auto& c) {
    captions = c;
    // The log length at the time of the call marks the place of the captions among the reads.
    captions_at = key.log.size();
  }));
  EXPECT_EQ(s.EditorProg, "/stored/editor");  // stored wins over detected
  EXPECT_EQ(s.EditorOpt, "+%d %s");
  EXPECT_EQ(s.FilerOpt, "%s");            // emptied text: detected default stays
  EXPECT_EQ(s.Tool3Title, "Tool3Title");  // emptied text: design default stays
  EXPECT_TRUE(s.ViewerAuto);              // 5 is on
  EXPECT_FALSE(s.WorkTmpKeep);
  EXPECT_FALSE(s.NyacusUseCheck);
  EXPECT_TRUE(s.ExecFinBeep);  // not stored: default
  EXPECT_EQ(s.HotKey1, kShortCutCtrl | kShortCutAlt | 'J');
  EXPECT_EQ(s.HotKey2, kShortCutCtrl | 'J');
  EXPECT_EQ(s.HotKey3, kShortCutShift | kShortCutAlt | 0x74);
  EXPECT_EQ(s.HotKey4, 0);
  EXPECT_EQ(s.HotKey5, kShortCutCtrl | kShortCutAlt | 'O');  // empty text leaves the field
  EXPECT_EQ(captions[0], "Term");
  EXPECT_EQ(captions[2], "Tool3Title");
  ASSERT_GT(captions_at, 0u);
  EXPECT_EQ(key.log[captions_at - 1], "r Tool3Opt");
  EXPECT_EQ(key.log[captions_at], "r HotKey1");
  EXPECT_EQ(key.log.back(), "close");
  EXPECT_EQ(key.log[1], "r EditorProg");
}

TEST(LoadSettings, FailedReadStopsAtThatValueAndClosesTheKey) {
  RecordingKey key;
  key.strings = {{"EditorProg", "/x"}, {"Tool2Prog", "/t2"}, {"Tool3Prog", "/t3"}};
  // The failing field lies between two stored ones: EditorProg must be loaded and Tool3Prog left
  // at its default.
  key.fail_on = "Tool2Prog";
  AppSettings s;
  bool captions_set = false;
  EXPECT_THROW(LoadSettings(s, key, Detected(), [&](const auto&) { captions_set = true; }),
               MrvError);
  EXPECT_EQ(s.EditorProg, "/x");
  EXPECT_EQ(s.Tool3Prog, AppSettings().Tool3Prog);
  EXPECT_FALSE(captions_set);
  // KeyCloser closes the key while the exception passes through.
  EXPECT_EQ(key.log.back(), "close");
}

TEST(SaveSettings, WritesEveryFieldInOrder) {
  RecordingKey key;
  key.exists = false;
  AppSettings s;
  // An emptied text is written as it is, not left out.
  s.FilerOpt = "";
  s.HotKey3 = kShortCutShift | kShortCutAlt | 0x74;
  s.HotKey4 = kShortCutCtrl | 0x62;  // keypad 2
  s.HotKey5 = 0;
  bool captions_set = false;
  ASSERT_TRUE(SaveSettings(s, key, [&](const auto&) { captions_set = true; }));
  EXPECT_TRUE(captions_set);
  EXPECT_EQ(key.log.front(), "open+");
  EXPECT_EQ(key.log.back(), "close");
  std::vector<std::string> expected;
  for (const auto& f : SettingFields()) expected.push_back("w " + std::string(f.name));
  // The first and last entries are the open and the close; between them stands one write for each
  // table row and nothing else.
  EXPECT_EQ(std::vector<std::string>(key.log.begin() + 1, key.log.end() - 1), expected);
  EXPECT_EQ(key.strings["FilerOpt"], "");
  EXPECT_EQ(key.strings["HotKey1"], "Ctrl+Alt+J");
  EXPECT_EQ(key.strings["HotKey3"], "Shift+Alt+F5");
  EXPECT_EQ(key.strings["HotKey4"], "Ctrl+2");
  EXPECT_EQ(key.strings["HotKey5"], "");
  EXPECT_EQ(key.ints["WorkTmpKeep"], 1);
  // operator[] would also give 0 for a value not written; the log comparison above rules that out.
  EXPECT_EQ(key.ints["ViewerAuto"], 0);
}

TEST(SaveSettings, UnopenableKeyWritesNothingAndSetsNoCaptions) {
  RecordingKey key;
  key.exists = false;
  // Missing and not creatable, so Open(true) fails, which ends the save before the first write and
  // without a Close.
  key.can_create = false;
  bool captions_set = false;
  EXPECT_FALSE(SaveSettings(AppSettings(), key, [&](const auto&) { captions_set = true; }));
  EXPECT_FALSE(captions_set);
  EXPECT_EQ(key.log, std::vector<std::string>{"open+"});
}

}  // namespace
}  // namespace mrv

namespace mrv {
namespace {

// The recording key with integer values of its own.
class IntegerKey : public RecordingKey {
 public:
  int32_t ReadInteger(std::string_view name) override { return ints.at(std::string(name)); }
  void WriteInteger(std::string_view name, int32_t value) override {
    log.push_back("w " + std::string(name));
    ints[std::string(name)] = value;
  }
};

TEST(AddedSettings, FollowTheDesignsFieldsInTheOneTable) {
  const auto all = AllSettingFields();
  const auto design = SettingFields();
  ASSERT_EQ(all.size(), design.size() + 2);
  EXPECT_EQ(&all[0], &design[0]);
  EXPECT_EQ(all[design.size()].name, "ExecFinNotify");
  EXPECT_EQ(all[design.size()].kind, SettingKind::Flag);
  EXPECT_EQ(all[design.size() + 1].name, "ExecFinNotifySec");
  EXPECT_EQ(all[design.size() + 1].kind, SettingKind::Integer);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].added, i >= design.size()) << i;
  AppSettings s;
  EXPECT_TRUE(s.ExecFinNotify);
  EXPECT_EQ(s.ExecFinNotifySec, 10);
}

TEST(AddedSettings, AStoreWithoutThemKeepsTheDefaultsAndTheDesignsSave) {
  IntegerKey key;
  key.ints = {{"ExecFinBeep", 0}};
  AppSettings s;
  ASSERT_TRUE(LoadSettings(s, key, Detected(), nullptr));
  EXPECT_TRUE(s.ExecFinNotify);
  EXPECT_EQ(s.ExecFinNotifySec, 10);
  // At their defaults and not stored: the save writes what the design's writes, no more.
  key.log.clear();
  ASSERT_TRUE(SaveSettings(s, key, nullptr));
  EXPECT_EQ(key.log.size(), SettingFields().size() + 2);  // open+, the fields, close
  EXPECT_EQ(key.ints.count("ExecFinNotify"), 0u);
  EXPECT_EQ(key.ints.count("ExecFinNotifySec"), 0u);
}

TEST(AddedSettings, ChangedOrStoredTheyAreWrittenAndReadBackInRange) {
  IntegerKey key;
  AppSettings s;
  s.ExecFinNotifySec = 45;
  ASSERT_TRUE(SaveSettings(s, key, nullptr));
  EXPECT_EQ(key.ints.count("ExecFinNotify"), 0u);  // still at its default
  EXPECT_EQ(key.ints.at("ExecFinNotifySec"), 45);
  EXPECT_EQ(key.log[key.log.size() - 2], "w ExecFinNotifySec");  // after NyacusUseCheck
  // Back at the default: a stored value is written again, so it does not come back.
  s.ExecFinNotifySec = 10;
  s.ExecFinNotify = false;
  ASSERT_TRUE(SaveSettings(s, key, nullptr));
  EXPECT_EQ(key.ints.at("ExecFinNotifySec"), 10);
  EXPECT_EQ(key.ints.at("ExecFinNotify"), 0);

  struct Row {
    int32_t stored;
    int32_t read;
  } rows[] = {{0, 0}, {25, 25}, {-5, 0}, {86400, 86400}, {1 << 30, 86400}};
  for (const Row& r : rows) {
    key.ints["ExecFinNotifySec"] = r.stored;
    key.ints["ExecFinNotify"] = 7;
    AppSettings back;
    ASSERT_TRUE(LoadSettings(back, key, Detected(), nullptr));
    EXPECT_EQ(back.ExecFinNotifySec, r.read) << r.stored;
    EXPECT_TRUE(back.ExecFinNotify);
  }
}

TEST(AddedSettings, AKeyOfTextsAndFlagsOnlyFailsOnAnIntegerWithTheStoresMessages) {
  RecordingKey key;  // no integers of its own
  key.ints = {{"ExecFinNotifySec", 5}};
  AppSettings s;
  try {
    LoadSettings(s, key, Detected(), nullptr);
    ADD_FAILURE() << "no error";
  } catch (const MrvError& e) {
    EXPECT_EQ(std::string(e.what()), "'ExecFinNotifySec' のデータ型が不正です");
  }
  EXPECT_EQ(s.ExecFinNotifySec, 10);
  EXPECT_EQ(key.log.back(), "close");
  s.ExecFinNotifySec = 3;
  try {
    SaveSettings(s, key, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const MrvError& e) {
    EXPECT_EQ(std::string(e.what()), "'ExecFinNotifySec' の設定に失敗しました");
  }
}

}  // namespace
}  // namespace mrv
