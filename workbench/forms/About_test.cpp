#include "forms/About.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>

#include "forms/pictures.h"
#include "platform/version_info.h"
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
  // The program file must exist for the ExeFileAge line to get a time.
  WriteFile(dir.path() / "Morvane", "exe");
  TAboutBox box(dir / "Morvane");
  EXPECT_EQ(AboutBox, &box);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
  EXPECT_EQ(box.ProductName->text(), QStringLiteral("Velquist"));
  EXPECT_EQ(box.Label1->text(), QStringLiteral("Ver:"));
  EXPECT_EQ(box.VersionText(), "1.01a");
  EXPECT_EQ(box.Comments->text(), QStringLiteral("2006/10/15"));
  const QStringList details = Lines(box.Memo1);
  // ExeName and ExeFileAge come first, then one line for each of the ten names. A name's line is
  // its index in FormCreate's array plus 2: LegalTradeMarks is at 7 + 2 = 9.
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
  // No program file is written: the readme is found from the folder part of the path alone. The CR
  // LF pairs come back from the memo as single line feeds.
  WriteFile(dir.path() / "readme.txt", "説明\r\n二行目\r\n");
  TAboutBox box(dir / "Morvane");
  EXPECT_EQ(box.Memo2->toPlainText(), QStringLiteral("説明\n二行目\n"));
}

// Version information that is missing or cannot be read.
class BrokenVersions : public VersionSource {
 public:
  BrokenVersions(std::size_t size, bool readable) : size_(size), readable_(readable) {}
  std::size_t InfoSize(const std::string&) override { return size_; }
  bool ReadInfo(const std::string& path, std::string& block) override {
    // When not readable, the real read is skipped and the caller's block keeps its zero bytes.
    return readable_ && CompiledVersionSource().ReadInfo(path, block);
  }

 private:
  std::size_t size_;
  bool readable_;
};

TEST(AboutBoxTest, VersionInformationMissingOrUnreadable) {
  EnsureApplication();
  TempDir dir;
  WriteFile(dir.path() / "readme.txt", "r");
  {
    // With a size of 0 FormCreate does not call ReadInfo, so the second argument has no effect
    // here.
    BrokenVersions none(0, true);
    TAboutBox box(dir / "Morvane", nullptr, &none);
    const QStringList details = Lines(box.Memo1);
    ASSERT_EQ(details.size(), 3);
    EXPECT_EQ(details[2], QStringLiteral("No version information found"));
    EXPECT_EQ(box.VersionText(), "1.xxx");  // the design caption stays
    EXPECT_EQ(box.ProductName->text(), QStringLiteral("Velquist"));
    EXPECT_EQ(box.Memo2->toPlainText(), QStringLiteral("r"));
  }
  {
    // The real size sends FormCreate into the reading branch, where the read then fails.
    BrokenVersions unreadable(CompiledVersionSource().InfoSize(""), false);
    TAboutBox box(dir / "Morvane", nullptr, &unreadable);
    const QStringList details = Lines(box.Memo1);
    // 2 file lines + 1 error line + 10 names = 13, which moves ProductName from index 2 to 3.
    ASSERT_EQ(details.size(), 13);
    EXPECT_EQ(details[2], QStringLiteral("GetFileVersionInfo() Error!!"));
    EXPECT_EQ(details[3], QStringLiteral("ProductName = "));
    EXPECT_EQ(details[12], QStringLiteral("ProductVersion = "));
    EXPECT_EQ(box.VersionText(), "1.xxx");
  }
}

// The version that the status bar shows before the box is made is the one the box shows.
TEST(AboutBoxTest, TheVersionWithoutTheBoxIsTheBoxs) {
  EnsureApplication();
  TempDir dir;
  const std::string program = dir / "Morvane";
  BrokenVersions none(0, true);
  BrokenVersions unreadable(CompiledVersionSource().InfoSize(""), false);
  for (VersionSource* source :
       {static_cast<VersionSource*>(nullptr), static_cast<VersionSource*>(&none),
        static_cast<VersionSource*>(&unreadable)}) {
    TAboutBox box(program, nullptr, source);
    EXPECT_EQ(TAboutBox::VersionTextOf(program, source), box.VersionText());
  }
  EXPECT_EQ(TAboutBox::VersionTextOf(program), "1.01a");
}

TEST(AboutBoxTest, TheProgramIconComesFromTheStagedFiles) {
  EnsureApplication();
  const QIcon icon = ProgramIconFiles(QString::fromStdString(StageDir().string()));
  const QList<QSize> sizes = icon.availableSizes();
  for (int size : {16, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  EXPECT_EQ(icon.pixmap(256, 256).toImage().pixelColor(128, 12).alpha(), 255);  // the tile
  EXPECT_EQ(icon.pixmap(256, 256).toImage().pixelColor(0, 0).alpha(), 0);       // its corner
  // A folder without the icon files gives a null icon.
  TempDir empty;
  EXPECT_TRUE(ProgramIconFiles(QString::fromStdString(empty.path().string())).isNull());
}

TEST(AboutBoxTest, CentredOnTheScreen) {
  EnsureApplication();
  TempDir dir;
  TAboutBox box(dir / "Morvane");
  // Starts off centre, so that the check cannot pass on the starting place.
  box.move(0, 0);
  box.show();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Halving whole-pixel sizes can lose half a pixel, so a distance of 1 is allowed.
  EXPECT_LE(std::abs(box.frameGeometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(box.frameGeometry().center().y() - area.center().y()), 1);
  EXPECT_EQ(box.size(), QSize(298, 240));
}

}  // namespace
}  // namespace mrv::test
