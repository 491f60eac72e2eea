#include "forms/EnvSetup.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "core/codepage.h"
#include "platform/dialog_service.h"
#include "tests/support/test_support.h"

namespace {

void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "forms_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// The main window's tool menu items, as the start-up has them before the settings load.
struct MainWithToolMenu {
  QMainWindow window;
  QAction* items[3];
  MainWithToolMenu() {
    const char* names[] = {"ToolExec1", "ToolExec2", "ToolExec3"};
    for (int i = 0; i < 3; ++i) {
      items[i] = new QAction(QString::fromUtf8(mrv::kToolMenuDesignCaptions[static_cast<size_t>(i)].data()),
                             &window);
      items[i]->setObjectName(QLatin1String(names[i]));
    }
  }
};

class EnvSetupFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  mrv::test::TempDir dir;
  mrv::ScriptedDialogService dialogs;
};

TEST_F(EnvSetupFormTest, CreationLoadsTheEnvironmentTextWithCrLf) {
  std::string env = dir / "Morvane.env";
  mrv::test::WriteFile(env, "[COMMON]\nA=1\r\nB=2\r[SET]\n");
  TEnvSetupForm form({nullptr, env, nullptr, mrv::PathLookup(dir / "nobin")});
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

TEST_F(EnvSetupFormTest, MissingEnvironmentFileIsReported) {
  std::string env = dir / "none.env";
  mrv::ApplicationTitle() = "MorvaneW";
  { TEnvSetupForm form({nullptr, env, nullptr, mrv::PathLookup("")});
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "ファイル " + env + " は開けません.");
    EXPECT_EQ(dialogs.shown()[0].caption, "MorvaneW");
    EXPECT_EQ(dialogs.shown()[0].icon, mrv::MsgIcon::Error);
    EXPECT_EQ(form.EnvFileText(), "EnvFile");
    EXPECT_FALSE(form.EnvFileModified());
  }
  EXPECT_EQ(EnvSetupForm, nullptr);
}

}  // namespace
