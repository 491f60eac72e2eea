#include "forms/About.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace mrv::test {
namespace {

QStringList Lines(const QPlainTextEdit* memo) {
  return memo->toPlainText().split(QLatin1Char('\n'));
}

TEST(AboutBoxTest, FillsLabelsAndDetailsFromTheVersionInformation) {
  EnsureApplication();
  TempDir dir;
  WriteFile(dir.path() / "Morvane", "exe");
  TAboutBox box(dir / "Morvane");
  EXPECT_EQ(AboutBox, &box);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
  EXPECT_EQ(box.ProductName->text(), QStringLiteral("Velquist"));
  EXPECT_EQ(box.Label1->text(), QStringLiteral("Ver:"));
  EXPECT_EQ(box.VersionText(), "1.01a");
  EXPECT_EQ(box.Comments->text(), QStringLiteral("2006/10/15"));
  const QStringList details = Lines(box.Memo1);
  ASSERT_EQ(details.size(), 12);
  EXPECT_EQ(details[0], QString::fromStdString("ExeName = " + (dir / "Morvane")));
  EXPECT_TRUE(details[1].startsWith(QStringLiteral("ExeFileAge = 20")));
  EXPECT_EQ(details[2], QStringLiteral("ProductName = Velquist"));
  EXPECT_EQ(details[9], QStringLiteral("LegalTradeMarks = "));
  EXPECT_EQ(details[10], QStringLiteral("OriginalFileName = Morvane"));
  EXPECT_EQ(details[11], QStringLiteral("ProductVersion = 1.01a"));
  EXPECT_EQ(box.Memo2->toPlainText(), QStringLiteral("Not found readme file"));
  // Every showing brings the first page to the front.
  box.PageControl1->setCurrentIndex(2);
  box.show();
  EXPECT_EQ(box.PageControl1->currentWidget(), box.TabSheet1);
}

TEST(AboutBoxTest, ShowsTheReadmeBesideTheProgram) {
  EnsureApplication();
  TempDir dir;
  WriteFile(dir.path() / "readme.txt", "説明\r\n二行目\r\n");
  TAboutBox box(dir / "Morvane");
  EXPECT_EQ(box.Memo2->toPlainText(), QStringLiteral("説明\n二行目\n"));
  EXPECT_EQ(QueryVersionValue("\\StringFileInfo\\041103A4\\productversion"), "1.01a");
  EXPECT_EQ(QueryVersionValue("\\StringFileInfo\\040904E4\\ProductVersion"), std::nullopt);
  EXPECT_EQ(QueryVersionValue("\\StringFileInfo\\041103A4\\Nothing"), std::nullopt);
}

}  // namespace
}  // namespace mrv::test
