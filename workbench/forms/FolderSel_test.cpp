#include "forms/FolderSel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace mrv::test {
namespace {

TEST(FolderSelBoxTest, AClickFillsTheNameAndTypedTextStays) {
  EnsureApplication();
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "sub");
  TFolderSelBox box;
  EXPECT_EQ(FolderSelBox, &box);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("FolderSelBox"));
  EXPECT_EQ(box.Label1->text(), QStringLiteral("フォルダ選択："));
  EXPECT_EQ(box.BitBtn1->text(), QStringLiteral("OK"));
  EXPECT_TRUE(box.BitBtn1->isDefault());
  EXPECT_EQ(box.BitBtn2->text(), QStringLiteral("キャンセル"));
  EXPECT_EQ(box.FolderText(), "");  // empty at the first use, never set before showing

  // Nothing selected: the click gives the empty text.
  box.ShellTreeView1Click();
  EXPECT_EQ(box.FolderText(), "");
  const std::string sub = (dir.path() / "sub").string();
  box.SelectFolder(sub);
  EXPECT_EQ(box.FolderText(), "");  // selecting alone does not fill the name
  box.ShellTreeView1Click();
  EXPECT_EQ(box.FolderText(), sub);
  box.FolderName->setEditText(QStringLiteral("/typed/over"));
  EXPECT_EQ(box.FolderText(), "/typed/over");
  // The tree holds folders only, from the root of the file system.
  auto* model = static_cast<QFileSystemModel*>(box.ShellTreeView1->model());
  EXPECT_EQ(model->rootPath(), QStringLiteral("/"));
  EXPECT_FALSE(model->filter() & QDir::Files);
}

TEST(FolderSelBoxTest, TheTreeStandsOpenWithoutWatchingOrTopButtons) {
  EnsureApplication();
  TFolderSelBox box;
  auto* model = static_cast<QFileSystemModel*>(box.ShellTreeView1->model());
  EXPECT_TRUE(model->testOption(QFileSystemModel::DontWatchForChanges));
  EXPECT_FALSE(box.ShellTreeView1->rootIsDecorated());
  EXPECT_TRUE(box.ShellTreeView1->isExpanded(model->index(QStringLiteral("/"))));
  EXPECT_EQ(box.ShellTreeView1->indentation(), 19);
  // Folder icons for the root, the home folder and any other folder.
  for (const QString& path : {QStringLiteral("/"), QDir::homePath(), QDir::tempPath()})
    EXPECT_FALSE(model->iconProvider()->icon(QFileInfo(path)).isNull()) << path.toStdString();
}

TEST(FolderSelBoxTest, AFolderReachedWithTheKeyboardFillsTheName) {
  EnsureApplication();
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "sub");
  TFolderSelBox box;
  box.show();
  box.SelectFolder((dir.path() / "sub").string());
  box.ShellTreeView1->setFocus();
  // Left on a closed folder moves to the one above it.
  QTest::keyClick(box.ShellTreeView1, Qt::Key_Left);
  EXPECT_EQ(box.FolderText(), dir.path().string());
  // A key that moves nothing leaves typed text alone.
  box.FolderName->setEditText(QStringLiteral("/typed"));
  QTest::keyClick(box.ShellTreeView1, Qt::Key_Shift);
  EXPECT_EQ(box.FolderText(), "/typed");
}

}  // namespace
}  // namespace mrv::test
