#include "forms/EnvSetup.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>

#include "platform/dialog_service.h"
#include "platform/registry_settings_key.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace {

// The main window's tool menu items, as the start-up has them before the settings load.
struct MainWithToolMenu {
  QMainWindow window;
  QAction* items[3];
  MainWithToolMenu() {
    const char* names[] = {"ToolExec1", "ToolExec2", "ToolExec3"};
    for (int i = 0; i < 3; ++i) {
      items[i] = new QAction(
          QString::fromUtf8(mrv::kToolMenuDesignCaptions[static_cast<size_t>(i)].data()), &window);
      items[i]->setObjectName(QLatin1String(names[i]));
    }
  }
};

EnvSetupContext Context(QWidget* main_form, std::string env, mrv::SettingsKey* key,
                        mrv::ProgramLookup lookup) {
  EnvSetupContext context;
  context.main_form = main_form;
  context.env_definition_path = std::move(env);
  context.settings_key = key;
  context.program_lookup = std::move(lookup);
  return context;
}

class EnvSetupFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mrv::test::EnsureApplication(); }
  mrv::test::TempDir dir;
  mrv::ScriptedDialogService dialogs;
};

TEST_F(EnvSetupFormTest, CreationLoadsTheEnvironmentTextWithCrLf) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, "[COMMON]\nA=1\r\nB=2\r[SET]\n");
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

  form.EnvFile->insertPlainText(QStringLiteral("x"));
  form.EnvFile->undo();
  EXPECT_TRUE(form.EnvFileModified());  // an undo does not clear the edited flag
}

// A stray NUL byte hides nothing from the text the dialog saves: the lines after it are there.
TEST_F(EnvSetupFormTest, TheTextAfterANulByteIsKept) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, std::string("[COMMON]\r\nA=1\0x\r\n[SET]\r\nB=2\r\n", 29));
  TEnvSetupForm form(Context(nullptr, env, nullptr, mrv::PathLookup(dir / "nobin")));
  const std::string text = form.EnvFileText();
  EXPECT_NE(text.find("[SET]\r\nB=2\r\n"), std::string::npos) << text;
}

TEST_F(EnvSetupFormTest, MissingEnvironmentFileIsReported) {
  std::string env = dir / "none.env";
  mrv::ApplicationTitle() = "MorvaneW";
  {
    TEnvSetupForm form(Context(nullptr, env, nullptr, mrv::PathLookup("")));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "ファイル " + env + " は開けません.");
    EXPECT_EQ(dialogs.shown()[0].caption, "MorvaneW");
    EXPECT_EQ(dialogs.shown()[0].icon, mrv::MsgIcon::Error);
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
  auto key = mrv::MakeRegistrySettingsKey(reg);
  MainWithToolMenu main;
  TEnvSetupForm form(Context(&main.window, env, key.get(), mrv::PathLookup("")));
  EXPECT_EQ(Text(main.items[0]), QString::fromUtf8("ツール１起動(&X)"));
  EXPECT_EQ(Text(main.items[2]), QString::fromUtf8("ツール３起動(&Z)"));
  EXPECT_TRUE(mrv::test::ReadFile(reg).empty());

  // Readers see an edit at once, before any save.
  form.AppSettings.ExecFinBeep = false;
  EXPECT_FALSE(Settings().ExecFinBeep);

  form.AppSettings.Tool2Title = "印刷(&P)";
  form.SaveSettings();
  EXPECT_EQ(Text(main.items[1]), QString::fromUtf8("印刷(&P)"));
  EXPECT_EQ(Text(main.items[2]), QStringLiteral("Tool3Title"));
  EXPECT_NE(mrv::test::ReadFile(reg).find("\"ExecFinBeep\"=dword:00000000"), std::string::npos);
}

TEST_F(EnvSetupFormTest, StoredKeySetsTheCaptionsAtCreation) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, "[COMMON]\r\n");
  std::string reg = dir / "Morvane.reg";
  mrv::test::WriteFile(reg,
                       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"
                       "\"Tool1Title\"=\"端末(&T)\"\r\n\"HotKey1\"=\"Alt+Shift+F5\"\r\n");
  auto key = mrv::MakeRegistrySettingsKey(reg);
  MainWithToolMenu main;
  TEnvSetupForm form(Context(&main.window, env, key.get(), mrv::PathLookup("")));
  EXPECT_EQ(Text(main.items[0]), QString::fromUtf8("端末(&T)"));
  EXPECT_EQ(Text(main.items[1]), QString::fromUtf8(mrv::AppSettings().Tool2Title.c_str()));
  EXPECT_EQ(Settings().HotKey1, mrv::kShortCutShift | mrv::kShortCutAlt | 0x74);
  EXPECT_EQ(form.EnvFileText(), "[COMMON]\r\n");
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(EnvSetupFormTest, FailedLoadIsReportedAndSkipsTheEnvironmentText) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, "[COMMON]\r\n");
  std::string reg = dir / "Morvane.reg";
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
  EXPECT_TRUE(form.AppSettings.ExecFinBeep);  // after it: not read
  EXPECT_EQ(form.EnvFileText(), "EnvFile");
}

}  // namespace
