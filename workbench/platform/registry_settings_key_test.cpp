/*
 * Checks LoadSettings and SaveSettings against a real registry store file, reached through
 * MakeRegistrySettingsKey. Tests either save settings and look at the file's text, or write the
 * text by hand and look at what a load makes of it, including the error messages and how far a
 * failed load or save got. Each load and save in the fixture makes a new key object, so values
 * pass between them only through the file.
 */
#include "platform/registry_settings_key.h"

#include <gtest/gtest.h>

#include "core/mrv_error.h"
#include "platform/registry_store.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

// The modifiers are bits added to a key code in one number: S | C | A | 0x74 is stored as
// "Shift+Ctrl+Alt+F5".
constexpr ShortCut S = kShortCutShift, C = kShortCutCtrl, A = kShortCutAlt;

// Ends right after the key's section line, so value lines appended by a test belong to the
// settings key.
const char kHeader[] = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n";

DetectedPrograms Detected() {
  return {"/usr/bin/geany", "+%d %s", "/usr/bin/geany", "+1 %s", "/usr/bin/xdg-open", "%s"};
}

// The store file lies in a subfolder of the temporary folder, and file is built from dir, so dir
// must stay declared before it.
class SettingsFile : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string file = dir / "Fenwarde/Morvane.reg";

  // A fresh load as at start-up: design defaults, then LoadSettings.
  AppSettings Load(bool* key_found = nullptr) {
    AppSettings s;
    auto key = MakeRegistrySettingsKey(file);
    bool found = LoadSettings(s, *key, Detected(), nullptr);
    if (key_found) *key_found = found;
    return s;
  }
  // A failed ASSERT in here ends only this helper; the calling test goes on.
  void Save(const AppSettings& s) {
    auto key = MakeRegistrySettingsKey(file);
    ASSERT_TRUE(SaveSettings(s, *key, nullptr));
  }
  // Gives back the error's text, or a marker if nothing was thrown, so a missing error shows up as
  // a plain text mismatch.
  std::string Message(const std::function<void()>& f) {
    try {
      f();
    } catch (const MrvError& e) {
      return e.what();
    }
    return "(no error)";
  }
};

TEST_F(SettingsFile, FirstSaveCreatesTheKeyAndEveryValueRoundTrips) {
  // Starts as the opposite of what is expected, so the false has to come from the load.
  bool found = true;
  AppSettings first = Load(&found);
  EXPECT_FALSE(found);
  EXPECT_EQ(first.EditorProg, "/usr/bin/geany");
  EXPECT_FALSE(test::ReadFile(file).size());  // a load never creates the file

  AppSettings s;
  s.EditorProg = "/opt/ed/bin/ed it";
  s.ViewerOpt = "-r %s";
  s.ViewerAuto = true;
  s.WorkTmpKeep = false;
  s.Tool2Title = "印刷";
  s.Tool3Opt = "";
  s.HotKey1 = S | C | A | 0x74;
  s.HotKey2 = C | 0x65;  // keypad 5
  s.HotKey5 = 0;
  s.HotKey3Enable = false;
  s.ExecWindowDisp = true;
  s.NyacusUseCheck = false;
  Save(s);

  std::string text = test::ReadFile(file);
  EXPECT_NE(text.find("\"HotKey1\"=\"Shift+Ctrl+Alt+F5\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"HotKey2\"=\"Ctrl+5\""), std::string::npos);
  EXPECT_NE(text.find("\"HotKey5\"=\"\""), std::string::npos);
  EXPECT_NE(text.find("\"Tool3Opt\"=\"\""), std::string::npos);
  EXPECT_NE(text.find("\"ViewerAuto\"=dword:00000001"), std::string::npos);
  EXPECT_NE(text.find("\"WorkTmpKeep\"=dword:00000000"), std::string::npos);
  // Storage order in the file is the table's.
  EXPECT_LT(text.find("\"EditorProg\""), text.find("\"EditorOpt\""));
  EXPECT_LT(text.find("\"Tool3Opt\""), text.find("\"HotKey1\""));
  EXPECT_LT(text.find("\"ExecFinBeep\""), text.find("\"NyacusUseCheck\""));

  AppSettings back = Load(&found);
  EXPECT_TRUE(found);
  // Walks the settings' own table, so the comparison follows the table when fields are added to
  // it.
  for (const SettingField& f : SettingFields()) {
    switch (f.kind) {
      case SettingKind::Text:
        if (f.name == "Tool3Opt") {
          EXPECT_EQ(back.Tool3Opt, "-COM2 -P%s");  // emptied: the default comes back
        } else {
          EXPECT_EQ(back.*f.text, s.*f.text) << f.name;
        }
        break;
      case SettingKind::Flag:
        EXPECT_EQ(back.*f.flag, s.*f.flag) << f.name;
        break;
      // Key combinations can come back changed, so they are not compared one to one: three are
      // checked after the loop. Integers have a test of their own.
      case SettingKind::KeyCombination:
      case SettingKind::Integer:
        break;
    }
  }
  EXPECT_EQ(back.HotKey1, S | C | A | 0x74);
  EXPECT_EQ(back.HotKey2, C | 0x35);               // the keypad digit reads as the main one
  EXPECT_EQ(back.HotKey5, AppSettings().HotKey5);  // stored empty: the default stays
}

// The notice settings of the workbench: stored as integers after the design's values once
// they are changed; a store without them reads the defaults; a hand-edited text is a type error.
TEST_F(SettingsFile, TheNoticeSettingsAreIntegersAfterTheDesignsValues) {
  // Settings left at their defaults must not put the notice values into the file.
  Save(AppSettings());
  std::string text = test::ReadFile(file);
  EXPECT_EQ(text.find("ExecFinNotify"), std::string::npos) << text;
  AppSettings s;
  s.ExecFinNotify = false;
  s.ExecFinNotifySec = 90;
  Save(s);
  text = test::ReadFile(file);
  EXPECT_NE(text.find("\"ExecFinNotify\"=dword:00000000"), std::string::npos) << text;
  // 90 seconds is 5 * 16 + 10, written as eight hexadecimal digits: 0000005a.
  EXPECT_NE(text.find("\"ExecFinNotifySec\"=dword:0000005a"), std::string::npos) << text;
  EXPECT_LT(text.find("\"NyacusUseCheck\""), text.find("\"ExecFinNotify\""));
  AppSettings back = Load();
  EXPECT_FALSE(back.ExecFinNotify);
  EXPECT_EQ(back.ExecFinNotifySec, 90);

  // The name is lower case in the file, but the message carries the setting's own spelling.
  test::WriteFile(file, std::string(kHeader) + "\"execfinnotifysec\"=\"20\"\r\n");
  EXPECT_EQ(Message([&] { Load(); }), "'ExecFinNotifySec' のデータ型が不正です");
}

TEST_F(SettingsFile, StoredTextsAsAnOlderVersionOrAHandEditLeftThem) {
  test::WriteFile(file, std::string(kHeader) +
                            "\"EDITORPROG\"=\"/stored/editor\"\r\n"
                            "\"FilerOpt\"=\"\"\r\n"
                            "\"tool3title\"=\"\"\r\n"
                            "\"Tool1Prog\"=hex(2):24,48,4f,4d,45,2f,74,00\r\n"
                            "\"ViewerAuto\"=dword:00000005\r\n"
                            "\"HotKey1\"=\"ctrl+alt+j\"\r\n"
                            "\"HotKey2\"=\"^J\"\r\n"
                            "\"HotKey3\"=\"Alt+Shift+F5\"\r\n"
                            "\"HotKey4\"=\"Ctrl+Alt+Foo\"\r\n"
                            "\"HotKey5Enable\"=dword:00000000\r\n");
  AppSettings s = Load();
  EXPECT_EQ(s.EditorProg, "/stored/editor");  // names are case-blind; stored wins
  EXPECT_EQ(s.EditorOpt, "+%d %s");           // not stored: detected
  // A text stored empty does not count as a choice: the default comes back, here and for the title
  // below.
  EXPECT_EQ(s.FilerOpt, "%s");
  EXPECT_EQ(s.Tool3Title, "Tool3Title");
  EXPECT_EQ(s.Tool1Prog, "$HOME/t");  // expandable text, unexpanded
  // Stored as 5: any number other than 0 reads as true, and the save below writes it back as 1.
  EXPECT_TRUE(s.ViewerAuto);
  // Key names are read without regard to case, "^" stands for Ctrl, and modifiers may come in any
  // order.
  EXPECT_EQ(s.HotKey1, C | A | 'J');
  EXPECT_EQ(s.HotKey2, C | 'J');
  EXPECT_EQ(s.HotKey3, S | A | 0x74);
  // One unknown key name voids the whole combination, its modifiers too; it is saved back as an
  // empty text.
  EXPECT_EQ(s.HotKey4, 0);
  EXPECT_FALSE(s.HotKey5Enable);
  EXPECT_TRUE(s.HotKey4Enable);
  EXPECT_TRUE(s.ExecFinBeep);

  Save(s);
  std::string text = test::ReadFile(file);
  EXPECT_NE(text.find("\"ViewerAuto\"=dword:00000001"), std::string::npos) << text;
  // Was "Alt+Shift+F5" in the file: a save writes modifiers in a fixed order.
  EXPECT_NE(text.find("\"HotKey3\"=\"Shift+Alt+F5\""), std::string::npos);
  EXPECT_NE(text.find("\"HotKey4\"=\"\""), std::string::npos);
  EXPECT_NE(text.find("\"EDITORPROG\"=\"/stored/editor\""), std::string::npos);  // spelling kept
}

// A flag has room for four bytes. Data that does not fit, five bytes or a long text, fails as a
// fetch, while "1" fits and fails as a wrong type.
TEST_F(SettingsFile, TypeAndSizeErrorsStopTheLoadAtThatValue) {
  struct Row {
    const char* value;
    const char* message;
  } rows[] = {
      {"\"ViewerProg\"=dword:00000001", "'ViewerProg' のデータ型が不正です"},
      {"\"ViewerProg\"=hex:41,00", "'ViewerProg' のデータ型が不正です"},
      {"\"ViewerAuto\"=\"1\"", "'ViewerAuto' のデータ型が不正です"},
      {"\"ViewerAuto\"=hex(4):01,00,00,00,00", "'ViewerAuto' の取得に失敗しました"},
      {"\"ViewerAuto\"=\"longer than four\"", "'ViewerAuto' の取得に失敗しました"},
      {"\"HotKey2\"=dword:00004a00", "'HotKey2' のデータ型が不正です"},
  };
  for (const auto& r : rows) {
    test::WriteFile(file, std::string(kHeader) + "\"EditorProg\"=\"/before\"\r\n" + r.value +
                              "\r\n\"NyacusUseCheck\"=dword:00000000\r\n"
                              "\"Tool1Title\"=\"after\"\r\n\"HotKey1\"=\"Alt+X\"\r\n");
    // Declared outside the call that throws, so the values loaded before the error can still be
    // looked at.
    AppSettings s;
    auto key = MakeRegistrySettingsKey(file);
    EXPECT_EQ(Message([&] { LoadSettings(s, *key, Detected(), nullptr); }), r.message) << r.value;
    EXPECT_EQ(s.EditorProg, "/before") << r.value;
    // The file says 0 and the default is true, so true means the load never got this far.
    EXPECT_TRUE(s.NyacusUseCheck) << r.value;  // after the failed value: not read
    // Loading follows the table, not the file. HotKey2 comes after Tool1Title and HotKey1 there,
    // so both are already loaded when it fails; the viewer values come before them, so the title
    // keeps its default.
    if (std::string(r.value).find("HotKey2") != std::string::npos) {
      EXPECT_EQ(s.Tool1Title, "after");
      EXPECT_EQ(s.HotKey1, A | 'X');
    } else {
      EXPECT_EQ(s.Tool1Title, AppSettings().Tool1Title) << r.value;
    }
  }
}

TEST_F(SettingsFile, FailedWriteStopsTheSaveAtThatValue) {
  // A file that is not REGEDIT4 is read but never overwritten: every write fails.
  std::string original =
      "not a registry file\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"
      "\"EditorProg\"=\"/kept\"\r\n";
  test::WriteFile(file, original);
  EXPECT_EQ(Load().EditorProg, "/kept");
  AppSettings s;
  auto key = MakeRegistrySettingsKey(file);
  // EditorProg is the first value saved, so it is the one named in the error.
  EXPECT_EQ(Message([&] { SaveSettings(s, *key, nullptr); }), "'EditorProg' の設定に失敗しました");
  EXPECT_EQ(test::ReadFile(file), original);
}

TEST_F(SettingsFile, UnopenableKeyAtSaveWritesNothing) {
  // The store's folder is a file, so the key cannot be created.
  test::WriteFile(dir / "Fenwarde", "x");
  auto key = MakeRegistrySettingsKey(file);
  bool captions = false;
  // A key that cannot be opened gives false and no exception, and the callback must not be called.
  EXPECT_FALSE(SaveSettings(AppSettings(), *key, [&](const auto&) { captions = true; }));
  EXPECT_FALSE(captions);
  EXPECT_EQ(test::ReadFile(dir / "Fenwarde"), "x");
}

TEST_F(SettingsFile, DefaultStoreFollowsTheOverride) {
  // The override holds for the whole process, so it is taken back below before other tests run.
  RegistryStore::OverrideDefaultPath(file);
  {
    // Made without a path, so only the override can lead it to this test's file.
    auto key = MakeRegistrySettingsKey();
    AppSettings s;
    s.Tool1Title = "over";
    ASSERT_TRUE(SaveSettings(s, *key, nullptr));
  }
  RegistryStore::OverrideDefaultPath("");
  EXPECT_NE(test::ReadFile(file).find("\"Tool1Title\"=\"over\""), std::string::npos);
}

}  // namespace
}  // namespace mrv
