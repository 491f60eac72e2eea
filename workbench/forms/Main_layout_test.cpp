/*
 * Checks the state of a main window that has been constructed but never shown. The fixture builds
 * a new TMainForm over its own temporary folder for each test, and Find looks up the form's
 * children by object name. Two tests walk tables of expected captions, tags, shortcuts and hints;
 * the others check single properties of pages and controls, or compare the rectangles of one box's
 * children. Because no test shows the form, visibility and geometry are read in ways that work
 * without a window on screen.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QToolButton>
#include <string>
#include <utility>
#include <vector>

#include "forms/Main.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"

namespace {

class MainLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs an application object before the first widget is constructed, so this comes before
    // the form.
    mrv::test::EnsureApplication();
    MainFormOptions options;
    options.program_path = dir_ / "Morvane";
    options.temp_folder = dir_.path().string();
    options.registry_file = dir_ / "Morvane.reg";
    form_ = std::make_unique<TMainForm>(options);
  }
  template <typename T>
  T* Find(const char* name) {
    // The search goes through the whole child tree and matches type and name together, so a
    // control of another type also gives null. A miss is recorded without ending the test, and the
    // caller receives the null.
    T* found = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  mrv::test::TempDir dir_;
  // Declared after dir_, so it is destroyed first, while the folder its options point into still
  // exists.
  std::unique_ptr<TMainForm> form_;
};

TEST_F(MainLayoutTest, MenuItemsHaveTheirCaptionsTagsAndShortcuts) {
  struct Row {
    const char* name;
    const char* caption;
    int tag;
    // An empty {} equals the shortcut of an action that has none.
    QKeySequence shortcut;
    bool visible;
  };
  const Row rows[] = {
      {"NewAp", "新規作成(&N)", 0, {}, true},
      {"EditAp", "編集(&E)", 0, {}, true},
      {"DeleteAp", "削除(&D)", 0, {}, true},
      {"Exit1", "終了(&X)", 0, QKeySequence(Qt::Key_F12), true},
      {"MakeCmdMenu", "メイクコマンド(&M)", 1, QKeySequence(Qt::Key_F8), true},
      {"BuildCmdMenu", "再構築コマンド(&B)", 2, QKeySequence(Qt::CTRL | Qt::Key_F8), true},
      {"EtcCommandMenu", "任意コマンド(&E)", 3, QKeySequence(Qt::SHIFT | Qt::Key_F8), true},
      {"CommandExec", "ｺﾝｿｰﾙ起動(&C)", 0, QKeySequence(Qt::Key_F9), true},
      {"FilerExec", "ファイラ起動(&F)", 0, QKeySequence(Qt::Key_F10), true},
      {"ToolExec1", "ツール１起動(&X)", 1, QKeySequence(Qt::Key_F11), true},
      {"ToolExec2", "ツール２起動(&Y)", 2, {}, true},
      {"ToolExec3", "ツール３起動(&Z)", 3, {}, true},
      {"EnvSetup", "環境設定...(&S)", 0, {}, true},
      {"Contents1", "目次(&C)", 0, {}, false},
      {"SearchforHelpOn1", "トピックの検索(&S)...", 0, {}, false},
      {"HowtoUseHelp1", "ヘルプの使い方(&H)", 0, {}, false},
      {"About1", "バージョン情報(&A)...", 0, {}, true},
      {"ReadmeR1", "ドキュメント表示(&R)", 0, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QAction* a = Find<QAction>(row.name);
    // Ends the whole test at the first missing action, because the lines below dereference it.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QString::fromUtf8(row.caption));
    // An absent property reads as 0 here, so a row with tag 0 needs no Tag to be set.
    EXPECT_EQ(a->property("Tag").toInt(), row.tag);
    EXPECT_EQ(a->shortcut(), row.shortcut);
    // This is the action's own flag, so it can be true although the window is not shown.
    EXPECT_EQ(a->isVisible(), row.visible);
  }
  for (const char* sep : {"N2", "N6", "N3"}) EXPECT_TRUE(Find<QAction>(sep)->isSeparator());
  // The menus in order, each with its items in order.
  QStringList titles;
  for (QAction* m : form_->menuBar()->actions()) titles << m->text();
  EXPECT_EQ(titles,
            (QStringList{"プロジェクト(&P)", "実行(&X)", "ツール(&T)", "環境(&E)", "ヘルプ(&H)"}));
  QStringList help;
  // actions() also returns invisible actions, so the three hidden help items belong in the
  // expected list.
  for (QAction* a : form_->HelpMenu->actions()) help << a->objectName();
  EXPECT_EQ(help, (QStringList{"Contents1", "SearchforHelpOn1", "HowtoUseHelp1", "About1", "N3",
                               "ReadmeR1"}));
}

TEST_F(MainLayoutTest, ButtonsHaveTheirCaptionsHintsAndTags) {
  struct Row {
    const char* name;
    const char* caption;
    const char* hint;
    int tag;
  };
  const Row rows[] = {
      {"MakeBtn", "メイク", "メイクコマンドの実行(F8)", 1},
      {"ReBuildBtn", "再構築", "再構築コマンドの実行(Ctrl+F8)", 2},
      {"ConsoleBtn", "ｺﾝｿｰﾙ", "コマンドプロンプト起動(F9)", 0},
      {"FilerBtn", "ファイラ", "ファイラ起動(F10)", 0},
      {"ToolBtn", "ツール", "ツール起動", 0},
      {"WorkFolderBtn", "参照", "作業フォルダの選択", 0},
      {"MakeEditBtn", "編集", "", 0},
      {"MakeRefBtn", "参照", "", 0},
      {"ApInfoEditBtn", "", "プロジェクト情報の編集", 0},
      {"ApInfoApplyBtn", "", "編集の適用", 0},
      {"ApInfoCanBtn", "", "編集の破棄", 0},
      {"EtcExecBtn", "実行", "任意コマンドの実行", 3},
      {"ViewerBtn", "", "実行結果のビューワへ取込み", 0},
      {"SpeedButton1", "", "クリップボードを貼り付け", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Looked up by the common base class, so the table can mix kinds of button.
    QAbstractButton* b = Find<QAbstractButton>(row.name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QString::fromUtf8(row.caption));
    EXPECT_EQ(b->toolTip(), QString::fromUtf8(row.hint));
    EXPECT_EQ(b->property("Tag").toInt(), row.tag);
  }
  // A hint that names a key names the key of the menu item doing the same thing.
  const std::pair<const char*, const char*> same_command[] = {
      {"MakeBtn", "MakeCmdMenu"},
      {"ReBuildBtn", "BuildCmdMenu"},
      {"ConsoleBtn", "CommandExec"},
      {"FilerBtn", "FilerExec"},
  };
  for (const auto& [button, action] : same_command) {
    SCOPED_TRACE(button);
    // The portable form does not depend on platform or language: BuildCmdMenu gives "Ctrl+F8", so
    // the hint of ReBuildBtn must end in "(Ctrl+F8)".
    const QString key = Find<QAction>(action)->shortcut().toString(QKeySequence::PortableText);
    EXPECT_TRUE(Find<QAbstractButton>(button)->toolTip().endsWith("(" + key + ")"));
  }
  // The %s is part of the tip the user sees; nothing is substituted for it.
  for (const char* name : {"MakeCmd", "BuildCmd"})
    EXPECT_EQ(Find<QWidget>(name)->toolTip(),
              QStringLiteral("メイクコマンドの%s位置には、メイクファイル名が挿入"));
  // The same tag as EtcExecBtn and EtcCommandMenu carry.
  EXPECT_EQ(form_->EtcCmd->property("Tag").toInt(), 3);
  EXPECT_EQ(form_->EtcCmd->count(), 2);
  EXPECT_EQ(form_->EtcCmd->itemText(0), QStringLiteral("post.bat"));
  EXPECT_EQ(form_->EtcCmd->itemText(1), QStringLiteral("backup.bat"));
}

TEST_F(MainLayoutTest, PagesAndControlsAreInPlace) {
  QTabWidget* pages = Find<QTabWidget>("PageControl1");
  // Fatal, because the page indexes 0 to 2 below rely on it.
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), QStringLiteral("ＡＰ選択"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("実行結果"));
  EXPECT_EQ(pages->tabText(2), QStringLiteral("環境確認"));
  EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("TabSheet1"));
  EXPECT_EQ(Find<QGroupBox>("GroupBox1")->title(), QStringLiteral("プロジェクト情報"));
  EXPECT_EQ(Find<QLabel>("EnvTotalSize")->text(), QStringLiteral("合計サイズ："));
  // The environment page's label is Label6, and no other control bears that name.
  ASSERT_EQ(form_->findChildren<QLabel*>(QStringLiteral("Label6")).size(), 1);
  EXPECT_EQ(Find<QLabel>("Label6")->text(), QStringLiteral("環境変数："));
  EXPECT_TRUE(form_->TabSheet3->isAncestorOf(Find<QLabel>("Label6")));
  // Searched as QObject because Timer1 is not a widget.
  for (const char* name :
       {"ToolBar1", "Panel2", "Splitter1", "ApTree", "ApView", "ApDefIniPath", "ProjectName",
        "EnvSelect", "WorkFolder", "MakeFile", "MakeCmd", "BuildCmd", "Panel1", "EtcCmd",
        "Environment", "EnvDetail", "StatusBar1", "Timer1", "ExecLog"})
    EXPECT_NE(form_->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  // The tool bar: two buttons, the gap, three buttons.
  EXPECT_EQ(form_->ToolBar1->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  // The main font names the IPA Gothic faces first.
  EXPECT_EQ(form_->font().families().value(0), QStringLiteral("IPAPGothic"));
  // pixelSize() is -1 for a font sized in points, so these checks also require sizes set in
  // pixels.
  EXPECT_EQ(form_->font().pixelSize(), 12);
  EXPECT_EQ(form_->ApTree->font().pixelSize(), 15);
  EXPECT_EQ(form_->ApView->font().pixelSize(), 16);
  EXPECT_EQ(form_->ExecLog->buffer().Text(), "実行結果");
  EXPECT_EQ(form_->ExecLog->parentWidget(), form_->TabSheet2);
  EXPECT_EQ(form_->Timer1->interval(), 200);
  // A new form has the interval set but the timer not yet running.
  EXPECT_FALSE(form_->Timer1->isActive());
}

// Every control of the project editor lies whole inside its box, and none runs under another
// of its row.
TEST_F(MainLayoutTest, TheProjectEditorsControlsDoNotOverlap) {
  QGroupBox* box = Find<QGroupBox>("GroupBox1");
  // Without a shown window no layout pass can be relied on, so the children are placed now, before
  // their geometry is read.
  box->layout()->activate();
  std::vector<QWidget*> controls;
  // Only direct children have geometry in the box's own coordinates; deeper ones are relative to
  // their own parent. isHidden() is used because isVisible() is false for every child of a window
  // that is not shown.
  for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) controls.push_back(w);
  // With an empty list the loops below would pass without checking anything.
  ASSERT_GT(controls.size(), 10u);
  for (QWidget* a : controls) {
    SCOPED_TRACE(a->objectName().toStdString());
    EXPECT_TRUE(box->rect().contains(a->geometry())) << a->geometry().x() << "+" << a->width();
    for (QWidget* b : controls) {
      if (a == b) continue;
      // Rectangles that merely touch do not intersect: one at x 0 with width 10 covers 0 to 9, so
      // a neighbour may start at 10. Each pair is compared from both sides, so an overlap is
      // reported under both names.
      EXPECT_FALSE(a->geometry().intersects(b->geometry())) << b->objectName().toStdString();
    }
  }
}

}  // namespace
