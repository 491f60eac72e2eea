#include "forms/EnvSetup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <map>

#include "core/codepage.h"
#include "core/mrv_error.h"
#include "platform/dialog_service.h"
#include "platform/file_association.h"
#include "platform/registry_settings_key.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"
#include "widgets/AssocExtGroup.h"
#include "widgets/HotKeyField.h"
#include "widgets/HotKeyPage.h"
#include "widgets/qt_text.h"

namespace {

// The main window's tool menu items, as the start-up has them before the settings load.
struct MainWithToolMenu {
  QMainWindow window;
  // Owned by the window, which deletes them as its children; the array only keeps them within
  // reach of the tests.
  QAction* items[3];
  MainWithToolMenu() {
    const char* names[] = {"ToolExec1", "ToolExec2", "ToolExec3"};
    for (int i = 0; i < 3; ++i) {
      // Starting from the design captions lets a test tell a menu the settings have set from one
      // they have left alone.
      items[i] = new QAction(
          QString::fromUtf8(mrv::kToolMenuDesignCaptions[static_cast<size_t>(i)].data()), &window);
      // The dialog finds the actions by these object names, so a changed name would leave the
      // captions untouched.
      items[i]->setObjectName(QLatin1String(names[i]));
    }
  }
};

// The association of every dialog here: in memory, so no test reads the user's desktop.
mrv::RecordingFileAssociation& Association() {
  // One recorder serves the whole process, and its list of calls grows from test to test; a test
  // that checks the calls clears the list just before the step it looks at.
  static mrv::RecordingFileAssociation association;
  return association;
}

// Leaves program_path and the two hot-key hooks empty; the tests that need them fill them in on
// the returned context before building the form.
EnvSetupContext Context(QWidget* main_form, std::string env, mrv::SettingsKey* key,
                        mrv::ProgramLookup lookup) {
  EnvSetupContext context;
  context.file_association = &Association();
  context.main_form = main_form;
  context.env_definition_path = std::move(env);
  context.settings_key = key;
  context.program_lookup = std::move(lookup);
  return context;
}

class EnvSetupFormTest : public ::testing::Test {
 protected:
  // Qt widgets need a QApplication before the first one is constructed. The derived fixture
  // inherits this, so its suite is covered too.
  static void SetUpTestSuite() { mrv::test::EnsureApplication(); }
  mrv::test::TempDir dir;
  // Has to exist before a form is built, because the constructor itself can report errors. As a
  // base class member it also outlives the form held by the derived fixture.
  mrv::ScriptedDialogService dialogs;
};

// Feeds LF, CR LF and a lone CR in one file: each counts as one line break and comes back as CR
// LF.
TEST_F(EnvSetupFormTest, CreationLoadsTheEnvironmentTextWithCrLf) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, "[COMMON]\nA=1\r\nB=2\r[SET]\n");
  // The folder "nobin" is not created, so the lookup finds no program and the defaults fall back
  // to xdg-open.
  TEnvSetupForm form(Context(nullptr, env, nullptr, mrv::PathLookup(dir / "nobin")));
  EXPECT_EQ(EnvSetupForm, &form);
  EXPECT_EQ(&Settings(), &form.AppSettings);
  EXPECT_EQ(form.EnvFileText(), "[COMMON]\r\nA=1\r\nB=2\r\n[SET]\r\n");
  EXPECT_FALSE(form.EnvFileModified());
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("環境設定"));
  // Detected defaults with no editor on PATH.
  EXPECT_EQ(form.AppSettings.EditorProg, "xdg-open");
  EXPECT_EQ(form.AppSettings.FilerOpt, "%s");

  // The insertion sets the edited flag; the undo then brings the old text back, which shows that
  // the flag records that an edit took place and does not compare texts.
  form.EnvFile->insertPlainText(QStringLiteral("x"));
  form.EnvFile->undo();
  EXPECT_TRUE(form.EnvFileModified());  // an undo does not clear the edited flag
}

// A stray NUL byte hides nothing from the text the dialog saves: the lines after it are there.
TEST_F(EnvSetupFormTest, TheTextAfterANulByteIsKept) {
  std::string env = dir / "Morvane.env";
  // The length must be given, as a string built from the bare literal would end at the NUL. It
  // adds up as 10 for the first line, 7 for "A=1", NUL, "x" and CR LF, 7 for "[SET]" and 5 for
  // "B=2", which makes 29.
  mrv::test::WriteFile(env, std::string("[COMMON]\r\nA=1\0x\r\n[SET]\r\nB=2\r\n", 29));
  TEnvSetupForm form(Context(nullptr, env, nullptr, mrv::PathLookup(dir / "nobin")));
  const std::string text = form.EnvFileText();
  // Only the lines behind the NUL are checked; how the memo shows the NUL itself is left open.
  EXPECT_NE(text.find("[SET]\r\nB=2\r\n"), std::string::npos) << text;
}

TEST_F(EnvSetupFormTest, MissingEnvironmentFileIsReported) {
  std::string env = dir / "none.env";
  // Set before the form is built, since the error box appears during construction and takes its
  // caption from here.
  mrv::ApplicationTitle() = "MorvaneW";
  {
    // The inner scope ends the dialog's life before the test does, so that the reset of the global
    // pointer can be checked below.
    TEnvSetupForm form(Context(nullptr, env, nullptr, mrv::PathLookup("")));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "ファイル " + env + " は開けません.");
    EXPECT_EQ(dialogs.shown()[0].caption, "MorvaneW");
    EXPECT_EQ(dialogs.shown()[0].icon, mrv::MsgIcon::Error);
    // With nothing loaded the memo still holds its design text, "EnvFile", and the edited flag
    // stays clear, so an OK without typing would not write that text anywhere.
    EXPECT_EQ(form.EnvFileText(), "EnvFile");
    EXPECT_FALSE(form.EnvFileModified());
  }
  EXPECT_EQ(EnvSetupForm, nullptr);
}

QString Text(const QAction* a) { return a->text(); }

TEST_F(EnvSetupFormTest, FirstStartKeepsDesignCaptionsUntilTheFirstSave) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, "");
  std::string reg = dir / "cfg/Morvane.reg";
  // Declared before the form, like the menu below it, so that both outlive the dialog that holds
  // pointers to them.
  auto key = mrv::MakeRegistrySettingsKey(reg);
  MainWithToolMenu main;
  TEnvSetupForm form(Context(&main.window, env, key.get(), mrv::PathLookup("")));
  // No key is stored yet, so the load sets no captions and the design ones stay.
  EXPECT_EQ(Text(main.items[0]), QString::fromUtf8("ツール１起動(&X)"));
  EXPECT_EQ(Text(main.items[2]), QString::fromUtf8("ツール３起動(&Z)"));
  // Loading must not create the key: nothing has been written to the .reg file.
  EXPECT_TRUE(mrv::test::ReadFile(reg).empty());

  // Readers see an edit at once, before any save.
  form.AppSettings.ExecFinBeep = false;
  EXPECT_FALSE(Settings().ExecFinBeep);

  // Typing a title leaves the menu alone until the save.
  form.Tool2Title->setText(QString::fromUtf8("印刷(&P)"));
  // The control writes through to the field at each change, whereas the menu caption waits for
  // SaveSettings.
  EXPECT_EQ(form.AppSettings.Tool2Title, "印刷(&P)");
  EXPECT_EQ(Text(main.items[1]), QString::fromUtf8("ツール２起動(&Y)"));
  form.SaveSettings();
  EXPECT_EQ(Text(main.items[1]), QString::fromUtf8("印刷(&P)"));
  // The third title was never typed, so the save puts the field's own default, the text
  // "Tool3Title", over the design caption. The first save thus changes all the captions, not just
  // the edited one.
  EXPECT_EQ(Text(main.items[2]), QStringLiteral("Tool3Title"));
  EXPECT_NE(mrv::test::ReadFile(reg).find("\"ExecFinBeep\"=dword:00000000"), std::string::npos);
}

TEST_F(EnvSetupFormTest, StoredKeySetsTheCaptionsAtCreation) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, "[COMMON]\r\n");
  std::string reg = dir / "Morvane.reg";
  // Only two values are stored; the rest must come from the defaults.
  mrv::test::WriteFile(reg,
                       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"
                       "\"Tool1Title\"=\"端末(&T)\"\r\n\"HotKey1\"=\"Alt+Shift+F5\"\r\n");
  auto key = mrv::MakeRegistrySettingsKey(reg);
  MainWithToolMenu main;
  TEnvSetupForm form(Context(&main.window, env, key.get(), mrv::PathLookup("")));
  EXPECT_EQ(Text(main.items[0]), QString::fromUtf8("端末(&T)"));
  // Since the key exists, the load sets every caption, and a title that is not stored gets the
  // AppSettings default in place of the design caption.
  EXPECT_EQ(Text(main.items[1]), QString::fromUtf8(mrv::AppSettings().Tool2Title.c_str()));
  // The stored text "Alt+Shift+F5" becomes the two modifier flags combined with 0x74, the virtual
  // key code of F5.
  EXPECT_EQ(Settings().HotKey1, mrv::kShortCutShift | mrv::kShortCutAlt | 0x74);
  EXPECT_EQ(form.EnvFileText(), "[COMMON]\r\n");
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(EnvSetupFormTest, FailedLoadIsReportedAndTheEnvironmentTextIsLoadedAnyway) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, "[COMMON]\r\n");
  std::string reg = dir / "Morvane.reg";
  // HotKey2Enable is given five bytes under the dword type, which cannot be read as a flag. The
  // values before and after it show where the load stops: Tool1Title and HotKey1 are read ahead of
  // it, ExecFinBeep behind it.
  mrv::test::WriteFile(reg,
                       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"
                       "\"Tool1Title\"=\"T1\"\r\n\"HotKey1\"=\"Alt+X\"\r\n"
                       "\"HotKey2Enable\"=hex(4):01,00,00,00,00\r\n\"ExecFinBeep\"=dword:0\r\n");
  auto key = mrv::MakeRegistrySettingsKey(reg);
  MainWithToolMenu main;
  mrv::ApplicationTitle() = "MorvaneW";
  TEnvSetupForm form(Context(&main.window, env, key.get(), mrv::PathLookup("")));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text, "'HotKey2Enable' の取得に失敗しました.");
  EXPECT_EQ(dialogs.shown()[0].caption, "MorvaneW");
  EXPECT_EQ(Text(main.items[0]), QStringLiteral("T1"));  // set before the failed value
  EXPECT_EQ(form.AppSettings.HotKey1, mrv::kShortCutAlt | 'X');
  // The file stores 0 for this flag, so a value of true can only be the default that was there
  // before the load.
  EXPECT_TRUE(form.AppSettings.ExecFinBeep);                 // after it: not read
  EXPECT_EQ(form.Tool1Title->text(), QStringLiteral("T1"));  // the controls show what was read
  // The memo holds the file, so a later OK cannot replace it with the design line.
  EXPECT_EQ(form.EnvFileText(), "[COMMON]\r\n");
}

// The settings key in memory; a write of fail_on fails as the registry's would.
class MemoryKey : public mrv::SettingsKey {
 public:
  std::map<std::string, std::string> strings;
  std::map<std::string, bool> flags;
  std::string fail_on;
  bool can_open = true;
  bool Open(bool create) override {
    // Behaves like a registry key: opening without create succeeds only when something is stored,
    // so a load on an empty key finds no key at all. With can_open false even creating fails.
    return can_open && (create || !strings.empty() || !flags.empty());
  }
  void Close() override {}
  bool ValueExists(std::string_view name) override {
    return strings.count(std::string(name)) || flags.count(std::string(name));
  }
  std::string ReadString(std::string_view name) override {
    // A missing string reads as empty, which looks the same as a stored empty one; ValueExists
    // tells them apart.
    auto it = strings.find(std::string(name));
    return it == strings.end() ? std::string() : it->second;
  }
  // Throws std::out_of_range for a flag that is not stored, so a caller has to ask ValueExists
  // first.
  bool ReadBool(std::string_view name) override { return flags.at(std::string(name)); }
  void WriteString(std::string_view name, const std::string& value) override {
    // Checked before the map is touched, so a failed write leaves the old value in place.
    Fail(name);
    strings[std::string(name)] = value;
  }
  void WriteBool(std::string_view name, bool value) override {
    Fail(name);
    flags[std::string(name)] = value;
  }

 private:
  void Fail(std::string_view name) {
    // The text has no full stop at its end; the box expected in the failure test has one, which
    // the error report adds.
    if (name == fail_on) throw mrv::MrvError("'" + std::string(name) + "' の設定に失敗しました");
  }
};

// A dialog over a memory key and an environment file of the test's own, shown without a
// modal loop so that the buttons can be pressed and the result read back.
class EnvSetupDialogTest : public EnvSetupFormTest {
 protected:
  std::string env = dir / "Morvane.env";
  // Declared before the form, and so destroyed after it: the dialog keeps a pointer to this key.
  MemoryKey key;
  std::unique_ptr<TEnvSetupForm> form;

  // The file is written first because the constructor loads it. Boxes shown during creation are
  // dropped at the end, so tests count from zero; values to be loaded must be in the key before
  // this call.
  void Create(const std::string& env_bytes = "[COMMON]\nA=1\n") {
    mrv::test::WriteFile(env, env_bytes);
    form =
        std::make_unique<TEnvSetupForm>(Context(nullptr, env, &key, mrv::PathLookup(dir / "bin")));
    dialogs.Clear();
  }
  void Show() {
    // Uses show() and not exec(), which would block in its own event loop; the pending events are
    // then processed so that the window is really up before a test presses anything.
    form->show();
    QApplication::processEvents();
  }
  void Type(const char* text) {
    // Sends real key events at the end of the text, so the change counts as the user's and sets
    // the edited flag. After the default text the cursor stands on the empty line behind "A=1",
    // and typing "B=2" makes a third line without a line break.
    form->EnvFile->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->EnvFile, QString::fromUtf8(text));
  }
  std::vector<std::string> BoxTexts() const { return dialogs.Texts(); }
};

QString Utf(const char* s) { return QString::fromUtf8(s); }

TEST_F(EnvSetupDialogTest, WindowPagesAndButtons) {
  Create();
  EXPECT_EQ(form->size(), QSize(457, 404));
  // Equal minimum and maximum sizes are what makes the window's size fixed.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(form->font().family(), QStringLiteral("IPAPGothic"));
  EXPECT_EQ(form->font().pixelSize(), 12);
  const char* const pages[] = {"環境変数", "プログラム", "プログラム２",
                               "ツール",   "ホットキー", "その他"};
  ASSERT_EQ(form->PageControl1->count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(form->PageControl1->tabText(i), Utf(pages[i])) << i;
    // Pages are counted from 0 but named from 1, so the page at index 0 is TabSheet1.
    EXPECT_EQ(form->PageControl1->widget(i)->objectName(), QStringLiteral("TabSheet%1").arg(i + 1));
  }
  EXPECT_EQ(form->EnvFile->font().pixelSize(), 13);
  EXPECT_EQ(form->EnvFile->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form->EnvFile->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(form->BitBtn1->isDefault());
  EXPECT_EQ(form->BitBtn1->text(), QStringLiteral("OK"));
  EXPECT_EQ(form->BitBtn2->text(), Utf("キャンセル"));
  EXPECT_TRUE(form->TabSheet5->isAncestorOf(form->HotKeyPage));
  EXPECT_TRUE(form->TabSheet6->isAncestorOf(form->AssocExtGroup));
  EXPECT_EQ(form->Tool2Opt->toolTip(), Utf("オプションの%s位置には、作業フォルダ名が挿入"));
  EXPECT_EQ(form->ViewerAuto->text(),
            Utf("実行戻り値が’０’以外の時に、自動的にビューワを起動する"));
  EXPECT_EQ(form->NyacusUseCheck->text(), Utf("コンソールシェルに NYACUS を使用する。"));
}

// Every field with a control on the pages of the dialog: a stored value is shown after the
// load, and an edit of the control is in the field at once. The hot-key page binds its own.
TEST_F(EnvSetupDialogTest, EveryFieldIsShownAndEditedByItsControl) {
  // Each text gets a value made from its own name, so two controls bound to each other's fields
  // would be noticed. Each flag is stored as the opposite of its default, so a control that merely
  // shows the default fails.
  for (const mrv::SettingField& f : mrv::SettingFields()) {
    if (f.kind == mrv::SettingKind::Text)
      key.strings[std::string(f.name)] = "s-" + std::string(f.name);
    if (f.kind == mrv::SettingKind::Flag) key.flags[std::string(f.name)] = !f.flag_default;
  }
  Create();
  mrv::AppSettings& s = form->AppSettings;
  int bound = 0;
  for (const mrv::SettingField& f : mrv::SettingFields()) {
    const std::string name(f.name);
    SCOPED_TRACE(name);
    // Controls carry the name of their setting as object name, which is how the table of fields
    // and the pages are matched.
    QWidget* control = form->findChild<QWidget*>(QString::fromStdString(name));
    // The rfind at position 0 is a prefix test, so it also catches the enable flags such as
    // HotKey2Enable, which are not key combinations by kind.
    if (f.kind == mrv::SettingKind::KeyCombination || name.rfind("HotKey", 0) == 0) {
      EXPECT_TRUE(!control || form->HotKeyPage->isAncestorOf(control));
      continue;
    }
    ASSERT_NE(control, nullptr);
    ++bound;
    if (auto* box = qobject_cast<QComboBox*>(control)) {
      EXPECT_EQ(box->currentText().toStdString(), "s-" + name);
      // Selecting everything makes the typed text replace the stored one; otherwise it would be
      // added to it.
      box->lineEdit()->selectAll();
      QTest::keyClicks(box->lineEdit(), QStringLiteral("typed"));
      // The table holds pointers to members, so the same line reads whichever field this control
      // belongs to.
      EXPECT_EQ(s.*(f.text), "typed");
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      EXPECT_EQ(edit->text().toStdString(), "s-" + name);
      edit->selectAll();
      QTest::keyClicks(edit, QStringLiteral("typed"));
      EXPECT_EQ(s.*(f.text), "typed");
    } else {
      auto* check = qobject_cast<QCheckBox*>(control);
      ASSERT_NE(check, nullptr);
      EXPECT_EQ(check->isChecked(), !f.flag_default);
      // The box shows the opposite of the default, so one click has to bring the field back to the
      // default.
      check->click();
      EXPECT_EQ(s.*(f.flag), f.flag_default);
    }
  }
  // Six program boxes, nine tool lines and six check boxes make 21. The count catches a field that
  // was skipped, and has to be raised with each new setting on these pages.
  EXPECT_EQ(bound, 21);
}

TEST_F(EnvSetupDialogTest, OkAsksThenSavesAndWritesTheTextOnlyWhenEdited) {
  Create("[COMMON]\nA=1\n");
  Show();
  // Set on the field after the load, so the save must write an empty string over nothing stored
  // and not leave the value out.
  form->AppSettings.Tool1Opt.clear();
  // No answer is scripted, and the dialog service then answers the question with OK.
  form->BitBtn1->click();
  ASSERT_EQ(dialogs.shown().size(), 1u);  // the question only: no message without an edit
  EXPECT_EQ(dialogs.shown()[0].text, "環境を保存しますか？");
  EXPECT_EQ(dialogs.shown()[0].caption, "確認");
  EXPECT_EQ(dialogs.shown()[0].icon, mrv::MsgIcon::Question);
  EXPECT_EQ(dialogs.shown()[0].buttons, mrv::MsgButtons::OkCancel);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(key.strings.at("Tool1Opt"), "");  // every field, also an empty one
  EXPECT_EQ(key.flags.at("NyacusUseCheck"), true);
  // The LF line breaks are still there, which shows that the file was not rewritten: a write would
  // have turned them into CR LF.
  EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\nA=1\n");

  // An edit: written with CR LF line breaks, nothing after the last line, and the message.
  Show();
  Type("B=2");
  form->BitBtn1->click();
  EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\r\nA=1\r\nB=2");
  // The list was not cleared after the first OK, so it holds that question, the second one and the
  // message.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"環境を保存しますか？", "環境を保存しますか？",
                                                  "変更した内容は、次回の起動より有効となります"}));
  // The edited flag stays set: the next OK writes and tells again.
  mrv::test::WriteFile(env, "changed outside");
  dialogs.Clear();
  Show();
  form->BitBtn1->click();
  EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\r\nA=1\r\nB=2");
  EXPECT_EQ(BoxTexts().size(), 2u);
}

TEST_F(EnvSetupDialogTest, CancelInEitherQuestionKeepsTheDialogOpen) {
  Create();
  // Stored after the form was created, so the dialog has not read it. A wrong reload would turn
  // the typed title into "stored", and a wrong save would turn the stored one into "typed".
  key.strings["Tool3Title"] = "stored";
  for (QPushButton* button : {form->BitBtn1, form->BitBtn2}) {
    SCOPED_TRACE(button->objectName().toStdString());
    Show();
    form->Tool3Title->setText(QStringLiteral("typed"));
    Type("x");
    // The answer is queued before the click, because the box is asked and answered inside the
    // button's handler.
    dialogs.AnswerBox(mrv::MsgResult::Cancel);
    button->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->AppSettings.Tool3Title, "typed");
    EXPECT_EQ(key.strings.at("Tool3Title"), "stored");
    EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\nA=1\n");
    EXPECT_EQ(dialogs.shown().size(), 1u);
    // Each button starts with an empty list, so the count of one above holds on both rounds.
    dialogs.Clear();
  }
  // Esc is the Cancel button, with its question.
  dialogs.AnswerBox(mrv::MsgResult::Cancel);
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"編集した内容は破棄されます"});
}

TEST_F(EnvSetupDialogTest, CancelReloadsTheStoredValuesAndKeepsTheMemo) {
  // Put in before the form is created; the reload on Cancel must bring exactly these two values
  // back.
  key.strings["EditorProg"] = "/stored/editor";
  key.flags["ExecFinBeep"] = false;
  Create();
  Show();
  form->EditorProg->setEditText(QStringLiteral("/typed/editor"));
  form->ExecFinBeep->setChecked(true);
  form->Tool3Title->setText(QStringLiteral("typed title"));   // nothing stored: stays
  form->ViewerOpt->setEditText(QStringLiteral("-typed %s"));  // nothing stored: detected again
  Type("B=2");
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"編集した内容は破棄されます"});
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_EQ(form->AppSettings.EditorProg, "/stored/editor");
  EXPECT_EQ(form->EditorProg->currentText(), QStringLiteral("/stored/editor"));
  EXPECT_FALSE(form->ExecFinBeep->isChecked());
  // The load starts with the detected defaults and then reads what is stored. A title is neither
  // detected nor stored here, so the typed text survives, while ViewerOpt is detected anew and
  // returns to "%s".
  EXPECT_EQ(form->AppSettings.Tool3Title, "typed title");
  EXPECT_EQ(form->AppSettings.ViewerOpt, "%s");
  EXPECT_EQ(form->ViewerOpt->currentText(), QStringLiteral("%s"));
  // The edit outlives Cancel along with its flag, so a later OK would write this text.
  EXPECT_TRUE(form->EnvFileModified());
  EXPECT_EQ(form->EnvFileText(), "[COMMON]\r\nA=1\r\nB=2");
  EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\nA=1\n");
}

TEST_F(EnvSetupDialogTest, TheCloseBoxSavesNothingAndKeepsTheEdits) {
  Create();
  Show();
  form->EditorOpt->setEditText(QStringLiteral("+%d %s"));
  Type("B=2");
  // Runs neither button's handler, hence no question. The typed option stays in the AppSettings
  // that readers use for the rest of the run, though it is stored nowhere.
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_EQ(Settings().EditorOpt, "+%d %s");
  EXPECT_TRUE(key.strings.empty());
  EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\nA=1\n");
}

// A failure to store the settings closes the dialog after its report (the button set the
// result before the handler ran); one to write the environment text keeps it open. The dialog
// and its memo live on, so a later OK tries again.
TEST_F(EnvSetupDialogTest, FailuresAtOkAreReportedAndStopTheRest) {
  mrv::ApplicationTitle() = "MorvaneW";
  Create();
  Show();
  Type("B=2");
  key.fail_on = "EditorOpt";
  form->BitBtn1->click();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"環境を保存しますか？",
                                                  "'EditorOpt' の設定に失敗しました."}));
  EXPECT_EQ(dialogs.shown()[1].icon, mrv::MsgIcon::Error);
  EXPECT_EQ(dialogs.shown()[1].caption, "MorvaneW");
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(key.strings.count("ViewerProg"), 0u);  // after the failed value: not written
  EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\nA=1\n");

  // The file cannot be replaced (a folder stands at its path).
  key.fail_on.clear();
  std::filesystem::remove(env);
  std::filesystem::create_directory(env);
  dialogs.Clear();
  Show();
  form->BitBtn1->click();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"環境を保存しますか？",
                                                  "ファイル " + env + " を作成できません."}));
  EXPECT_TRUE(form->isVisible());  // with the text that was not written
  EXPECT_EQ(key.strings.count("ViewerProg"), 1u);

  // A settings key that cannot be opened: nothing is saved or said, and the text is written.
  std::filesystem::remove(env);
  key = MemoryKey();
  key.can_open = false;
  dialogs.Clear();
  Show();
  form->BitBtn1->click();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"環境を保存しますか？",
                                                  "変更した内容は、次回の起動より有効となります"}));
  EXPECT_TRUE(key.strings.empty());
  EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\r\nA=1\r\nB=2");
}

// The environment text that cannot be written stays in the open dialog after the report, for
// the user to copy or to write once the cause is mended; a file the user made read-only is
// refused like one that cannot be replaced.
TEST_F(EnvSetupDialogTest, ATextThatCannotBeWrittenStaysInTheOpenDialog) {
  namespace fs = std::filesystem;
  const std::string error = "ファイル " + env + " を作成できません.";
  struct Case {
    const char* what;
    std::function<void()> break_it, mend_it;
  } cases[] = {
      {"a read-only file",
       [&] {
         fs::permissions(env,
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       [&] { fs::permissions(env, fs::perms::owner_write, fs::perm_options::add); }},
      {"a folder at its path",
       [&] {
         fs::remove(env);
         fs::create_directory(env);
       },
       [&] {
         fs::remove(env);
         mrv::test::WriteFile(env, "[COMMON]\nA=1\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Create();
    Show();
    Type("B=2");
    c.break_it();
    form->BitBtn1->click();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"環境を保存しますか？", error}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), 0);
    EXPECT_EQ(form->EnvFile->toPlainText(), QString("[COMMON]\nA=1\nB=2"));
    c.mend_it();
    EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\nA=1\n");
    dialogs.Clear();
    form->BitBtn1->click();
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"環境を保存しますか？",
                                        "変更した内容は、次回の起動より有効となります"}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\r\nA=1\r\nB=2");
    form.reset();
  }
}

// Bytes that the code page cannot show would come back as stand-ins: the file is kept.
TEST_F(EnvSetupDialogTest, ATextThatWouldNotComeBackUnchangedIsNotWritten) {
  // The code page belongs to the whole process, so it is put back at the end for the tests that
  // follow.
  const mrv::CodePage saved = mrv::CodePage::Current();
  const mrv::CodePage cp932 = mrv::CodePage::FromName("CP932");
  // In CP932 the name begins with the byte 0x90, which cannot start a UTF-8 character, so these
  // bytes do not survive a round trip under UTF-8.
  const std::string sjis = cp932.FromUtf8("[COMMON]\r\nNAME=設計表\r\n");
  struct Case {
    const char* code_page;
    bool written;
  } cases[] = {{"UTF-8", false}, {"CP932", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    // Must come before Create, since the memo decodes the file's bytes during construction.
    mrv::CodePage::SetCurrent(mrv::CodePage::FromName(c.code_page));
    Create(sjis);
    Show();
    Type("X");
    form->BitBtn1->click();
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 2u);
    if (c.written) {
      EXPECT_EQ(mrv::test::ReadFile(env), sjis + "X");
      // The message is shown in bytes of the current code page, so the expected text is converted
      // to CP932 as well.
      EXPECT_EQ(texts[1], mrv::CpText("変更した内容は、次回の起動より有効となります"));
    } else {
      // The typed "X" is lost to the file on purpose: its old bytes are worth more than a copy
      // with characters replaced.
      EXPECT_EQ(mrv::test::ReadFile(env), sjis);
      EXPECT_EQ(texts[1], "ファイル " + env +
                              " には文字コード UTF-8 で表せない文字があるため、保存しません"
                              "（MORVANE_CODEPAGE で文字コードを指定してください）.");
      EXPECT_EQ(dialogs.shown()[1].icon, mrv::MsgIcon::Error);
    }
    // Destroys this dialog before the next one is built. Without it, Create would build the second
    // while the first still lived and destroy the first only afterwards, and both use the one
    // global pointer.
    form.reset();
  }
  mrv::CodePage::SetCurrent(saved);
}

TEST_F(EnvSetupDialogTest, BrowseButtonsSetOnlyTheirProgramBox) {
  Create();
  struct Case {
    QPushButton* button;
    QComboBox* program;
  } cases[] = {{form->BitBtn3, form->ViewerProg},
               {form->BitBtn7, form->EditorProg},
               {form->BitBtn4, form->FilerProg}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button->objectName().toStdString());
    // Taken before both clicks, so the comparison below also covers the one that was cancelled.
    mrv::AppSettings before = form->AppSettings;
    dialogs.Clear();
    // No path means that the chooser was cancelled; the box must then keep its text.
    dialogs.AnswerChooser(std::nullopt);
    c.button->click();
    dialogs.AnswerChooser("/opt/tools/chosen");
    c.button->click();
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].caption, "全て(*.*)|*.*|EXE(*.exe)|*.exe");
    EXPECT_EQ(c.program->currentText(), QStringLiteral("/opt/tools/chosen"));
    int changed = 0;
    for (const mrv::SettingField& f : mrv::SettingFields())
      if (f.text && form->AppSettings.*(f.text) != before.*(f.text)) ++changed;
    // Flags have no text member and are passed over. Exactly one differing text means that the
    // program changed and that its option and the other programs did not.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(form->AppSettings.ViewerOpt, before.ViewerOpt);
  }
  EXPECT_EQ(form->AppSettings.EditorProg, "/opt/tools/chosen");
}

TEST_F(EnvSetupDialogTest, ListsOfferThisPlatformsPrograms) {
  mrv::test::WriteFile(dir / "bin/gedit", "#!/bin/sh\n");
  // Gives the file its execute bit, as an installed program has, and does so before Create, which
  // looks the programs up.
  std::filesystem::permissions(dir / "bin/gedit", std::filesystem::perms::owner_all);
  Create();
  auto items = [](QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
  };
  const std::string gedit = dir / "bin/gedit";
  // A program that was found is listed by its full path in its usual place, while the ones not
  // found keep their bare names.
  EXPECT_EQ(items(form->EditorProg),
            (std::vector<std::string>{"xdg-open", "geany", gedit, "kate"}));
  EXPECT_EQ(items(form->ViewerProg), items(form->EditorProg));
  EXPECT_EQ(items(form->EditorOpt), (std::vector<std::string>{"%s", "+%d %s", "-l %d %s"}));
  // The same three forms as for the editor, with 1 where the editor's options have %d.
  EXPECT_EQ(items(form->ViewerOpt), (std::vector<std::string>{"%s", "+1 %s", "-l 1 %s"}));
  EXPECT_EQ(items(form->FilerProg), std::vector<std::string>{"xdg-open"});
  EXPECT_EQ(items(form->FilerOpt), std::vector<std::string>{"%s"});
  // The detection chose the installed editor; picking from a list edits the field.
  EXPECT_EQ(form->EditorProg->currentText().toStdString(), gedit);
  // Index 2 is the third entry, "-l %d %s"; picking it must reach the field just as typing does.
  form->EditorOpt->setCurrentIndex(2);
  EXPECT_EQ(form->AppSettings.EditorOpt, "-l %d %s");
  // Enter in a box adds nothing to its list.
  form->FilerOpt->lineEdit()->setText(QStringLiteral("-x %s"));
  QTest::keyClick(form->FilerOpt->lineEdit(), Qt::Key_Return);
  // By default an editable QComboBox appends the entered text at Return, which would make the
  // count 2.
  EXPECT_EQ(form->FilerOpt->count(), 1);
}

TEST_F(EnvSetupDialogTest, EveryShowingStartsOnTheFirstPageAboveTheMainWindow) {
  mrv::test::WriteFile(env, "");
  MainWithToolMenu main;
  // Shown first because a widget has no window handle until its native window exists, and the last
  // check compares handles.
  main.window.show();
  form = std::make_unique<TEnvSetupForm>(Context(&main.window, env, &key, mrv::PathLookup("")));
  Show();
  form->PageControl1->setCurrentWidget(form->TabSheet4);
  form->close();
  // Cleared after the first showing, so the single "status" recorded below belongs to the second.
  Association().calls.clear();
  Show();
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(Association().calls, std::vector<std::string>{"status"});  // the status refreshed
  ASSERT_NE(form->windowHandle(), nullptr);
  // The form was built without a parent, so this link can only come from the main window in the
  // context. It keeps the dialog above that window.
  EXPECT_EQ(form->windowHandle()->transientParent(), main.window.windowHandle());
}

// The association group sets the association for the program the start-up named.
TEST_F(EnvSetupDialogTest, TheAssociationIsSetForTheRunningProgram) {
  mrv::test::WriteFile(env, "");
  EnvSetupContext context = Context(nullptr, env, &key, mrv::PathLookup(""));
  context.program_path = "/opt/morvane/Morvane";
  form = std::make_unique<TEnvSetupForm>(context);
  Show();
  // Showing the dialog has already recorded a status request, which would otherwise be the first
  // call.
  Association().calls.clear();
  form->AssocExtGroup->AssocExtSetBtn->click();
  ASSERT_FALSE(Association().calls.empty());
  // Only the first call is checked, so the group may ask for the status again afterwards.
  EXPECT_EQ(Association().calls.front(), "set /opt/morvane/Morvane");
  // Puts a fresh recorder in place, so the association set here is not seen by later tests.
  Association() = mrv::RecordingFileAssociation();
}

// The hot-key page gets the main window's hooks through the dialog's context.
TEST_F(EnvSetupDialogTest, TheHotKeyPageCallsTheHooksOfTheContext) {
  mrv::test::WriteFile(env, "");
  std::vector<std::string> calls;
  EnvSetupContext context = Context(nullptr, env, &key, mrv::PathLookup(""));
  context.register_hot_keys = [&] { calls.push_back("register"); };
  context.unregister_hot_keys = [&] { calls.push_back("unregister"); };
  form = std::make_unique<TEnvSetupForm>(context);
  Show();
  form->HotKeyPage->HotKeyChangeBtn->click();
  form->HotKeyPage->HotKeyApplyBtn->click();
  // The order counts as well: the change button takes the hot keys away, and the apply button
  // registers them again.
  EXPECT_EQ(calls, (std::vector<std::string>{"unregister", "register"}));
}

// The hot-key page at the dialog's fixed size: every group shows its label, key field and "有効"
// box in one row, whole and apart; the buttons and the notes follow inside the page.
TEST_F(EnvSetupDialogTest, TheHotKeyPageShowsEveryControlWhole) {
  Create();
  Show();
  // The page has to be the visible one and the events processed, because a hidden page may not
  // have been laid out and its positions would mean nothing.
  form->PageControl1->setCurrentWidget(form->TabSheet5);
  QApplication::processEvents();
  THotKeyPage* page = form->HotKeyPage;
  // Gives a widget's rectangle in the coordinates of an outer one, so that widgets in different
  // groups can be compared.
  auto in = [](QWidget* w, QWidget* outer) { return QRect(w->mapTo(outer, QPoint()), w->size()); };
  ASSERT_TRUE(form->TabSheet5->rect().contains(in(page, form->TabSheet5)));
  const QRect sheet = page->rect();
  // Whole: within the page, and at least as large as its smallest readable size.
  auto expect_whole = [&](QWidget* w, const QString& what) {
    EXPECT_TRUE(sheet.contains(in(w, page))) << what.toStdString();
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what.toStdString();
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << what.toStdString();
  };
  auto expect_text_fits = [](QLabel* label) {
    // Measures the text in the label's own font, since a label cuts off what does not fit without
    // any sign in its size.
    const QFontMetrics metrics(label->font());
    EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(label->text()))
        << label->text().toStdString();
    EXPECT_GE(label->contentsRect().height(), metrics.height()) << label->text().toStdString();
  };
  std::vector<QRect> taken;  // everything placed so far, in the page's coordinates
  auto expect_apart = [&](QWidget* w, const QString& what) {
    const QRect r = in(w, page);
    // Each widget is compared with all those placed before it, so in the end every pair has been
    // checked once.
    for (const QRect& other : taken) EXPECT_FALSE(r.intersects(other)) << what.toStdString();
    taken.push_back(r);
  };
  // Lower edge of the last group seen. After the loop it is that of the fifth, which the buttons
  // and notes must lie below.
  int bottom = 0;
  for (int i = 0; i < 5; ++i) {
    QGroupBox* group = page->Groups[i];
    QLabel* label = nullptr;
    for (QLabel* l : group->findChildren<QLabel*>())
      if (l->buddy() == page->HotKey[i]) label = l;
    ASSERT_NE(label, nullptr) << i;
    expect_whole(group, group->title());
    // QRect::bottom() is the last row inside the rectangle, so a group that directly follows
    // another has a top one greater.
    EXPECT_GE(in(group, page).top(), bottom) << i;  // below the one before
    bottom = in(group, page).bottom();
    expect_text_fits(label);
    const QRect inside = group->contentsRect();
    // A value of -1 means that no middle is known yet; the label, which comes first, sets it. With
    // a label at 20, the key field and the check box may lie between 18 and 22.
    int row = -1;
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(page->HotKey[i]),
                       static_cast<QWidget*>(page->HotKeyEnable[i])}) {
      const QString what = group->title() + " " + w->objectName() + " " + label->text();
      expect_whole(w, what);
      EXPECT_TRUE(inside.contains(in(w, group))) << what.toStdString();
      expect_apart(w, what);
      const int middle = in(w, group).center().y();  // one row: the middles within 2 pixels
      if (row < 0) row = middle;
      EXPECT_NEAR(middle, row, 2) << what.toStdString();
    }
  }
  std::vector<QWidget*> below = {page->HotKeyChangeBtn, page->HotKeyApplyBtn};
  int notes = 0;
  // Only direct children are taken, which leaves out the labels inside the groups that were
  // checked above.
  for (QLabel* l : page->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    below.push_back(l);
    expect_text_fits(l);
    ++notes;
  }
  EXPECT_EQ(notes, 3);
  for (QWidget* w : below) {
    // The notes may have no object name, in which case a failure is reported with their text.
    const QString what =
        w->objectName().isEmpty() ? w->property("text").toString() : w->objectName();
    expect_whole(w, what);
    EXPECT_GT(in(w, page).top(), bottom) << what.toStdString();
    expect_apart(w, what);
  }
}

}  // namespace

namespace {

// The notice switch and its threshold on the page "その他": shown from the store, edited into
// the settings at once, saved as integers; the threshold is offered only with the switch on.
TEST_F(EnvSetupFormTest, TheNoticeControlsOnTheOtherPage) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, "[COMMON]\r\n");
  std::string reg = dir / "Morvane.reg";
  mrv::test::WriteFile(reg,
                       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"
                       "\"ExecFinNotifySec\"=dword:0000001e\r\n");
  auto key = mrv::MakeRegistrySettingsKey(reg);
  TEnvSetupForm form(Context(nullptr, env, key.get(), mrv::PathLookup("")));
  ASSERT_TRUE(form.TabSheet6->isAncestorOf(form.ExecFinNotify));
  ASSERT_TRUE(form.TabSheet6->isAncestorOf(form.ExecFinNotifySec));
  EXPECT_EQ(form.ExecFinNotify->objectName(), QStringLiteral("ExecFinNotify"));
  EXPECT_EQ(
      form.ExecFinNotify->text(),
      QString::fromUtf8("実行完了時に、ウィンドウが非アクティブならデスクトップに通知する。"));
  EXPECT_EQ(form.ExecFinNotifySec->suffix(), QString::fromUtf8(" 秒以上"));
  EXPECT_EQ(form.ExecFinNotifySec->minimum(), 0);
  EXPECT_EQ(form.ExecFinNotifySec->maximum(), 86400);
  bool labelled = false;
  for (QLabel* l : form.TabSheet6->findChildren<QLabel*>())
    labelled = labelled || (l->buddy() == form.ExecFinNotifySec &&
                            l->text() == QString::fromUtf8("通知する実行時間："));
  EXPECT_TRUE(labelled);
  // Shown: the stored threshold, the default switch.
  EXPECT_TRUE(form.ExecFinNotify->isChecked());
  EXPECT_EQ(form.ExecFinNotifySec->value(), 30);
  EXPECT_TRUE(form.ExecFinNotifySec->isEnabled());
  // Edited: in force at once.
  form.ExecFinNotifySec->setValue(120);
  EXPECT_EQ(Settings().ExecFinNotifySec, 120);
  form.ExecFinNotify->setChecked(false);
  EXPECT_FALSE(Settings().ExecFinNotify);
  EXPECT_FALSE(form.ExecFinNotifySec->isEnabled());
  form.SaveSettings();
  const std::string text = mrv::test::ReadFile(reg);
  EXPECT_NE(text.find("\"ExecFinNotify\"=dword:00000000"), std::string::npos) << text;
  EXPECT_NE(text.find("\"ExecFinNotifySec\"=dword:00000078"), std::string::npos) << text;
  // A load shows what is stored.
  form.AppSettings.ExecFinNotifySec = 5;
  form.LoadSettings();
  EXPECT_EQ(form.ExecFinNotifySec->value(), 120);
  EXPECT_FALSE(form.ExecFinNotify->isChecked());
  EXPECT_FALSE(form.ExecFinNotifySec->isEnabled());
}

}  // namespace

namespace {

// The text goes into the memo when it is first looked at, as the file was at creation: a file
// replaced or removed meanwhile (as editors and OK write) does not change what is shown.
TEST_F(EnvSetupDialogTest, TheTextIsReadWhenFirstShownAsTheFileWasAtCreation) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void()> look;
  } cases[] = {
      {"replaced, then shown",
       [&] {
         mrv::test::WriteFile(env + ".new", "[OTHER]\n");
         fs::rename(env + ".new", env);
       },
       [&] { Show(); }},
      {"removed, then read", [&] { fs::remove(env); }, [&] { (void)form->EnvFileModified(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Create("[COMMON]\nA=1\n");
    EXPECT_TRUE(form->EnvFilePending());
    EXPECT_EQ(form->EnvFile->toPlainText(), QStringLiteral("EnvFile"));  // nothing read yet
    c.change();
    c.look();
    EXPECT_FALSE(form->EnvFilePending());
    EXPECT_EQ(form->EnvFile->toPlainText(), QStringLiteral("[COMMON]\nA=1\n"));
    EXPECT_FALSE(form->EnvFileModified());
    EXPECT_TRUE(dialogs.shown().empty());
    form.reset();
  }
}

// An edit saved over a path that is a link writes the file the link names and keeps the link;
// one saved after the file was removed makes it again.
TEST_F(EnvSetupDialogTest, AnEditIsSavedThroughALinkAndOverARemovedFile) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "dotfiles");
  const std::string target = dir / "dotfiles/real.env";
  fs::create_symlink(target, env);
  Create("[COMMON]\nA=1\n");
  Show();
  Type("B=2");
  form->BitBtn1->click();
  EXPECT_TRUE(fs::is_symlink(env));
  EXPECT_EQ(mrv::test::ReadFile(target), "[COMMON]\r\nA=1\r\nB=2");
  form.reset();

  fs::remove(env);
  Create("[COMMON]\nA=1\n");
  fs::remove(env);
  Show();
  EXPECT_EQ(form->EnvFile->toPlainText(), QStringLiteral("[COMMON]\nA=1\n"));
  Type("C=3");
  form->BitBtn1->click();
  EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\r\nA=1\r\nC=3");
  EXPECT_EQ(BoxTexts().back(), "変更した内容は、次回の起動より有効となります");
}

// OK before the text was ever shown writes nothing: the unread text is no edit.
TEST_F(EnvSetupDialogTest, OkBeforeTheTextWasShownWritesNothing) {
  Create("[COMMON]\nA=1\n");
  form->BitBtn1Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"環境を保存しますか？"});
  EXPECT_EQ(mrv::test::ReadFile(env), "[COMMON]\nA=1\n");
  EXPECT_FALSE(form->EnvFilePending());
}

// A path that opens but cannot be read (a folder, or a file whose reading fails) is reported
// once, with the message of a file that cannot be opened; the memo keeps its design line and
// OK writes nothing unless the user edits it.
TEST_F(EnvSetupFormTest, AnEnvironmentFileThatCannotBeReadIsReported) {
  mrv::ApplicationTitle() = "MorvaneW";
  struct Case {
    std::string path;
    bool at_creation;
  } cases[] = {{dir / "folder.env", true}, {"/proc/self/mem", false}};
  std::filesystem::create_directory(dir / "folder.env");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    dialogs.Clear();
    TEnvSetupForm form(Context(nullptr, c.path, nullptr, mrv::PathLookup("")));
    EXPECT_EQ(dialogs.shown().size(), c.at_creation ? 1u : 0u);
    EXPECT_EQ(form.EnvFileText(), "EnvFile");
    EXPECT_FALSE(form.EnvFileModified());
    form.show();
    QApplication::processEvents();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "ファイル " + c.path + " は開けません.");
    EXPECT_EQ(dialogs.shown()[0].icon, mrv::MsgIcon::Error);
    form.hide();
  }
}

// A named pipe at the path (no writer behind it) would block the start-up for good: it is
// reported as a file that cannot be opened, and the memo keeps its design line.
TEST_F(EnvSetupFormTest, ANamedPipeAtThePathIsReportedWithoutWaiting) {
  mrv::ApplicationTitle() = "MorvaneW";
  const std::string env = dir / "Morvane.env";
  ASSERT_EQ(::mkfifo(env.c_str(), 0600), 0);
  TEnvSetupForm form(Context(nullptr, env, nullptr, mrv::PathLookup("")));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text, "ファイル " + env + " は開けません.");
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.EnvFileText(), "EnvFile");
  EXPECT_FALSE(form.EnvFileModified());
  EXPECT_EQ(dialogs.shown().size(), 1u);
}

}  // namespace
