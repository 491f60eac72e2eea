#include "forms/FolderSel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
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

}  // namespace
}  // namespace mrv::test
