// The main window's hot keys over the recording service: what is registered and released, the
// one failure box, and what each press does.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "forms/EnvSetup.h"
#include "forms/main_form_fixture.h"
#include "platform/file_association.h"
#include "platform/registry_settings_key.h"
#include "widgets/HotKeyPage.h"

namespace mrv::test {
namespace {

using Call = RecordingHotKeys::Call;
using Kind = RecordingHotKeys::Call::Kind;

constexpr unsigned kCtrlAlt = kHotKeyModControl | kHotKeyModAlt;

class MainHotKeysTest : public MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    saved_codepage_ = CodePage::Current();
    CodePage::SetCurrent(CodePage::FromName("UTF-8"));
    saved_settings_ = Settings();
  }
  void TearDown() override {
    MainFormFixture::TearDown();
    Settings() = saved_settings_;
    CodePage::SetCurrent(saved_codepage_);
  }
  std::vector<Call> Registrations() const {
    std::vector<Call> out;
    for (const Call& c : hot_keys_.calls)
      if (c.kind == Kind::Register) out.push_back(c);
    return out;
  }

  CodePage saved_codepage_ = CodePage::Current();
  AppSettings saved_settings_;
};

TEST_F(MainHotKeysTest, ShowingTheWindowRegistersTheFiveDefaultsInOrder) {
  Start();
  const std::vector<Call> expected = {{Kind::Register, 1000, kCtrlAlt, 'J'},
                                      {Kind::Register, 1001, kCtrlAlt, 'K'},
                                      {Kind::Register, 1002, kCtrlAlt, 'L'},
                                      {Kind::Register, 1003, kCtrlAlt, 'I'},
                                      {Kind::Register, 1004, kCtrlAlt, 'O'}};
  EXPECT_EQ(hot_keys_.calls, expected);
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_EQ(hot_keys_.registered.size(), 5u);
}

TEST_F(MainHotKeysTest, EachCodeIsSplitIntoModifiersAndKey) {
  struct Row {
    ShortCut code;
    unsigned modifiers;
    unsigned key;
  } rows[] = {
      {0x2000 | 0x70, kHotKeyModShift, 0x70},             // Shift+F1
      {0x4000 | 0x41, kHotKeyModControl, 0x41},           // Ctrl+A
      {0x8000 | 0x2E, kHotKeyModAlt, 0x2E},               // Alt+Del
      {0xE000 | 0x31, kHotKeyModShift | kCtrlAlt, 0x31},  // Shift+Ctrl+Alt+1
      {0x1FFF | 0x4000, kHotKeyModControl, 0x1FFF},       // every key bit
  };
  Create();
  for (const Row& r : rows) {
    hot_keys_.calls.clear();
    for (int n = 1; n <= 5; ++n) Settings().HotKeyEnable(n) = n == 2;
    Settings().HotKey2 = r.code;
    form_->RegisterHotKeys();
    ASSERT_EQ(hot_keys_.calls.size(), 1u);
    EXPECT_EQ(hot_keys_.calls[0], (Call{Kind::Register, 1001, r.modifiers, r.key})) << r.code;
    form_->UnregisterHotKeys();
  }
}

// The failure box names every refused key at once, in ascending order, with full-width digits.
TEST_F(MainHotKeysTest, RefusedKeysAreNamedInOneBox) {
  struct Row {
    std::vector<int> refused;
    const char* text;
  } rows[] = {
      {{1}, "ホットキー １ の登録に失敗しました\r環境設定でキー変更するか無効にしてください"},
      {{4, 2}, "ホットキー ２ ４ の登録に失敗しました\r環境設定でキー変更するか無効にしてください"},
      {{1, 2, 3, 4, 5},
       "ホットキー １ ２ ３ ４ ５ "
       "の登録に失敗しました\r環境設定でキー変更するか無効にしてください"},
  };
  Create();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    hot_keys_.refused.clear();
    for (int n : r.refused)
      hot_keys_.refused.insert({kCtrlAlt, Settings().HotKey(n) & kShortCutKeyMask});
    dialogs_.Clear();
    form_->RegisterHotKeys();
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    const ShownDialog& box = dialogs_.shown()[0];
    EXPECT_EQ(box.text, r.text);
    EXPECT_EQ(box.caption, "MorvaneW エラー");
    EXPECT_EQ(box.icon, MsgIcon::Error);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    // The others stay registered.
    EXPECT_EQ(hot_keys_.registered.size(), 5 - r.refused.size());
    form_->UnregisterHotKeys();
  }
}

// Offscreen, as on any session without X11, the desktop has no hot keys to give.
TEST_F(MainHotKeysTest, WithoutX11EveryKeyFails) {
  Create();
  HotKeys::SetCurrent(nullptr);
  form_->RegisterHotKeys();
  HotKeys::SetCurrent(&hot_keys_);
  EXPECT_EQ(dialogs_.Texts(),
            std::vector<std::string>{"ホットキー １ ２ ３ ４ ５ の登録に失敗しました\r"
                                     "環境設定でキー変更するか無効にしてください"});
}

// The box's text is in the code page: Shift-JIS bytes, the line break one CR.
TEST_F(MainHotKeysTest, TheFailureTextIsInTheCodePage) {
  CodePage::SetCurrent(CodePage::FromName("CP932"));
  Create();
  hot_keys_.refused = {{kCtrlAlt, 'K'}, {kCtrlAlt, 'I'}};
  form_->RegisterHotKeys();
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text,
            "\x83z\x83"
            "b\x83g\x83L\x81[ \x82Q \x82S "
            "\x82\xCC\x93o\x98^"
            "\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x0D\x8A\xC2\x8B\xAB\x90\xDD\x92"
            "\xE8\x82\xC5\x83L\x81["
            "\x95\xCF\x8DX\x82\xB7\x82\xE9\x82\xA9\x96\xB3\x8C\xF8\x82\xC9\x82\xB5\x82\xC4\x82\xAD"
            "\x82\xBE\x82\xB3\x82\xA2");
  EXPECT_EQ(dialogs_.shown()[0].caption, "MorvaneW \x83G\x83\x89\x81[");
}

TEST_F(MainHotKeysTest, OnlyEnabledKeysAreRegisteredAndAllFiveAreReleased) {
  Create();
  for (int n = 1; n <= 5; ++n) Settings().HotKeyEnable(n) = false;
  form_->RegisterHotKeys();
  EXPECT_TRUE(hot_keys_.calls.empty());
  EXPECT_TRUE(dialogs_.shown().empty());

  Settings().HotKey3Enable = true;
  Settings().HotKey5Enable = true;
  form_->RegisterHotKeys();
  ASSERT_EQ(Registrations().size(), 2u);
  EXPECT_EQ(Registrations()[0].id, 1002);
  EXPECT_EQ(Registrations()[1].id, 1004);

  hot_keys_.calls.clear();
  form_->UnregisterHotKeys();
  std::vector<Call> expected;
  for (int id = 1000; id <= 1004; ++id) expected.push_back({Kind::Unregister, id, 0, 0});
  EXPECT_EQ(hot_keys_.calls, expected);
  EXPECT_TRUE(hot_keys_.registered.empty());
}

TEST_F(MainHotKeysTest, ADuplicateAndTheCodeNoKeyFailAndAreNamed) {
  Create();
  Settings().HotKey3 = Settings().HotKey1;  // the same combination as hot key 1
  Settings().HotKey5 = 0;                   // no key at all: tried with 0 and no modifiers
  form_->RegisterHotKeys();
  ASSERT_EQ(Registrations().size(), 5u);
  EXPECT_EQ(Registrations()[4], (Call{Kind::Register, 1004, 0, 0}));
  EXPECT_EQ(
      dialogs_.Texts(),
      std::vector<std::string>{
          "ホットキー ３ ５ の登録に失敗しました\r環境設定でキー変更するか無効にしてください"});
  EXPECT_EQ(hot_keys_.registered.count(1000), 1u);
}

TEST_F(MainHotKeysTest, ClosingReleasesTheKeysAsItsLastStep) {
  Start();
  hot_keys_.calls.clear();
  dialogs_.on_show = [&](const ShownDialog&) {
    EXPECT_TRUE(hot_keys_.calls.empty()) << "released before a question of the close";
  };
  form_->close();
  ASSERT_EQ(hot_keys_.calls.size(), 5u);
  EXPECT_EQ(hot_keys_.calls.back(), (Call{Kind::Unregister, 1004, 0, 0}));
}

TEST_F(MainHotKeysTest, PressesRunTheirActions) {
  // The console's terminal and the file manager are the recording stand-in.
  const std::string records = dir_ / "launch.log";
  const std::string terminal = dir_ / "fake-term";
  std::filesystem::create_symlink(RecorderPath(), terminal);
  const char* old_terminal = std::getenv("TERMINAL");
  const std::string saved_terminal = old_terminal ? old_terminal : "";
  setenv("MRV_RECORD_FILE", records.c_str(), 1);
  setenv("TERMINAL", terminal.c_str(), 1);
  Settings().FilerProg = RecorderPath().string();
  Settings().FilerOpt = "filer %s";
  Start();
  // The console gets the composed environment, which starts from this one.
  form_->ProcessEnvironmentSource = [records] {
    return std::vector<std::string>{"COMSPEC=/bin/sh", "MRV_RECORD_FILE=" + records};
  };
  ClickItem("A");

  // Make and rebuild go through the runner's confirmation (answered Cancel here).
  dialogs_.AnswerBox(MsgResult::Cancel);
  hot_keys_.Press(1001);
  dialogs_.AnswerBox(MsgResult::Cancel);
  hot_keys_.Press(1002);
  ASSERT_EQ(dialogs_.Texts().size(), 2u);
  EXPECT_EQ(dialogs_.Texts()[0], "\"make -fmakefile\"\r\rメイクコマンドを実行します。");
  EXPECT_EQ(dialogs_.Texts()[1], "\"make -fmakefile -B\"\r\r再構築コマンドを実行します。");

  hot_keys_.Press(1003);
  hot_keys_.Press(1004);
  const std::vector<Recording> runs = WaitForRecordings(records, 2, 5000);
  if (old_terminal)
    setenv("TERMINAL", saved_terminal.c_str(), 1);
  else
    unsetenv("TERMINAL");
  unsetenv("MRV_RECORD_FILE");
  ASSERT_EQ(runs.size(), 2u);
  // Both start without waiting, so either may record first.
  const bool console_first = runs[0].program == terminal;
  const Recording& console = runs[console_first ? 0 : 1];
  const Recording& filer = runs[console_first ? 1 : 0];
  EXPECT_EQ(console.program, terminal);
  EXPECT_EQ(console.args.back(), "/bin/sh");
  EXPECT_EQ(filer.args, (std::vector<std::string>{"filer", (prog_ / "a").string() + "/"}));

  // Hot key 1 and foreign identifiers do nothing more.
  dialogs_.Clear();
  for (int id : {1000, 999, 1005, 0}) hot_keys_.Press(id);
  QTest::qWait(150);
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_EQ(ReadRecordings(records).size(), 2u);
}

TEST_F(MainHotKeysTest, HotKeyOneLeavesAMinimisedWindowMinimised) {
  Start();
  form_->showMinimized();
  QApplication::processEvents();
  ASSERT_TRUE(form_->isMinimized());
  hot_keys_.Press(1000);
  QApplication::processEvents();
  EXPECT_TRUE(form_->isMinimized());
}

TEST_F(MainHotKeysTest, AWindowGoneWithoutItsCloseReleasesItsKeysAndDropsPresses) {
  Start();
  form_.reset();
  EXPECT_TRUE(hot_keys_.registered.empty());
  hot_keys_.Press(1001);
  EXPECT_TRUE(dialogs_.shown().empty());
}

// The page over the main window: Change releases, a close of the dialog without Apply leaves
// nothing registered and the page editing, Apply registers what the fields now hold.
TEST_F(MainHotKeysTest, ChangeAndApplyOnThePage) {
  Start();
  THotKeyPage page(
      Settings(), [this] { form_->RegisterHotKeys(); }, [this] { form_->UnregisterHotKeys(); });
  page.HotKeyChangeBtn->click();
  EXPECT_TRUE(hot_keys_.registered.empty());
  EXPECT_TRUE(page.Editing());

  // The user clears box 2 and sets key 1 to Ctrl+Alt+F5; a reload (Cancel) registers nothing.
  page.HotKeyEnable[1]->click();
  Settings().HotKey1 = 0xC074;
  hot_keys_.calls.clear();
  page.SettingsLoaded();
  EXPECT_TRUE(hot_keys_.calls.empty());
  EXPECT_TRUE(page.Editing());

  page.HotKeyApplyBtn->click();
  EXPECT_FALSE(page.Editing());
  std::vector<int> ids;
  for (const Call& c : Registrations()) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<int>{1000, 1002, 1003, 1004}));
  EXPECT_EQ(Registrations()[0].virtual_key, 0x74u);
  EXPECT_TRUE(dialogs_.shown().empty());
}

// The page on the settings dialog: after Change, OK (or Cancel, or the close box) leaves nothing
// registered, and the dialog opens again on a page still editing, until Apply.
TEST_F(MainHotKeysTest, ChangeThenCloseWithoutApplyLeavesNothingRegistered) {
  Start();
  // The fixture's own store and an association in memory: OK saves, and nothing of the user's.
  std::unique_ptr<SettingsKey> key = MakeRegistrySettingsKey(RegistryFile());
  RecordingFileAssociation association;
  EnvSetupContext context;
  context.main_form = form_.get();
  context.env_definition_path = (prog_ / "Morvane.env").string();
  context.settings_key = key.get();
  context.file_association = &association;
  context.program_lookup = PathLookup((dir_.path() / "nobin").string());
  context.register_hot_keys = [this] { form_->RegisterHotKeys(); };
  context.unregister_hot_keys = [this] { form_->UnregisterHotKeys(); };
  TEnvSetupForm dialog(context);
  THotKeyPage* page = dialog.HotKeyPage;
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(hot_keys_.registered.size(), 5u);

  // Each closing way in turn: OK (answered Yes), Cancel (answered Yes), the close box.
  const std::vector<std::function<void()>> closes = {
      [&] { dialog.BitBtn1->click(); }, [&] { dialog.BitBtn2->click(); }, [&] { dialog.close(); }};
  bool first = true;
  for (const auto& close_it : closes) {
    QTimer::singleShot(0, [&] {
      if (first) page->HotKeyChangeBtn->click();
      first = false;
      close_it();
    });
    dialog.exec();
    EXPECT_TRUE(hot_keys_.registered.empty());
    EXPECT_TRUE(page->Editing());
    EXPECT_TRUE(page->HotKeyApplyBtn->isEnabled());
  }
  QTimer::singleShot(0, [&] {
    page->HotKeyApplyBtn->click();
    dialog.close();
  });
  dialog.exec();
  EXPECT_EQ(hot_keys_.registered.size(), 5u);
  EXPECT_FALSE(page->Editing());
}

}  // namespace
}  // namespace mrv::test
