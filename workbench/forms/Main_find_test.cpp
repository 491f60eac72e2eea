// The log's find bar, copy and save in the real window, over the output of real runs through
// the driver.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>

#include "core/codepage.h"
#include "core/log_text.h"
#include "forms/Main.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/hot_keys.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"
#include "widgets/LogFindBar.h"

namespace {

namespace fs = std::filesystem;

class FindAndSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mrv::test::EnsureApplication();
    saved_cp_ = std::make_unique<mrv::CodePage>(mrv::CodePage::Current());
    fs::create_symlink(mrv::test::StageDir() / "runhost", dir_.path() / "runhost");
    mrv::test::WriteFile(dir_.path() / "Morvane.env", "[COMMON]\r\n");
    home_ = dir_ / "home";
    fs::create_directories(home_);
  }
  void TearDown() override {
    form_.reset();
    mrv::CodePage::SetCurrent(*saved_cp_);
  }
  /// The window as it starts in the code page that MORVANE_CODEPAGE names; its builds get
  /// the same setting.
  TMainForm& Start(const char* code_page) {
    mrv::CodePage::SetCurrent(mrv::CodePage::FromName(code_page));
    MainFormOptions options;
    options.program_path = dir_ / "Morvane";
    options.temp_folder = dir_.path().string();
    options.registry_file = dir_ / "Morvane.reg";
    form_ = std::make_unique<TMainForm>(options);
    const std::string cp = code_page;
    form_->ProcessEnvironmentSource = [cp] {
      return std::vector<std::string>{"PATH=/usr/bin:/bin", "MORVANE_CODEPAGE=" + cp};
    };
    TMainForm::SetTextOf(form_->WorkFolder, home_);
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QApplication::processEvents();
    return *form_;
  }
  /// Runs a build that prints output (bytes) through the driver.
  void Build(const std::string& output) {
    mrv::test::WriteFile(fs::path(home_) / "out.txt", output);
    TMainForm::SetTextOf(form_->EtcCmd, "cat out.txt");
    form_->RunCommand(3);
    form_->ExecLog->FlushPending();
  }
  /// Runs the save menu item answering the chooser with path; returns what the boxes showed.
  std::vector<mrv::ShownDialog> Save(std::optional<std::string> path) {
    dialogs_.Clear();
    dialogs_.AnswerChooser(std::move(path));
    form_->SaveLogMenu->trigger();
    return dialogs_.shown();
  }

  /// Pixels of the log in the colour of the find bar's marks.
  int MarkedPixels() {
    form_->ExecLog->FlushPending();
    const QImage image = form_->ExecLog->viewport()->grab().toImage();
    const QRgb mark = mrv::ExecLogView::kMatchColor.rgb() & 0xFFFFFF;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == mark;
    return n;
  }

  std::unique_ptr<mrv::CodePage> saved_cp_;
  mrv::test::TempDir dir_;
  std::string home_;
  mrv::ScriptedDialogService dialogs_;
  mrv::RecordingDesktopServices desktop_;
  mrv::RecordingHotKeys hot_keys_;
  std::unique_ptr<TMainForm> form_;
};

// Lines that the 80-byte assembly cuts, multibyte characters at a cut, tabs, empty lines: the
// copy and the saved file hold them as the build printed them, as UTF-8 with LF line ends.
TEST_F(FindAndSaveTest, CopyAndSaveGiveWhatTheBuildPrinted) {
  const std::vector<std::string> lines = {
      "gcc -c main.c",
      std::string(60, 's') + ".c:3:5: error: 'nme' undeclared; did you mean 'name'?",
      std::string(200, '='),
      std::string(79, 'x') + "エラー：未定義の参照",
      std::string(78, 'y') + "é" + "ü",
      "\tindented",
      "",
      "警告：未使用の変数 'i'",
  };
  std::string printed;
  for (const auto& l : lines) printed += l + "\n";
  for (const char* code_page : {"UTF-8", "CP932"}) {
    SCOPED_TRACE(code_page);
    const std::string cp932_name = "CP932";
    const bool cp932 = code_page == cp932_name;
    std::string expect = printed;
    if (cp932) {  // no é or ü in CP932
      const size_t at = expect.find("é");
      expect.replace(at, std::string("éü").size(), "ab");
    }
    Start(code_page);
    const mrv::CodePage& cp = mrv::CodePage::Current();
    Build(cp.FromUtf8(expect));
    const mrv::ExecLogBuffer& log = form_->ExecLog->buffer();
    size_t cuts = 0;
    for (size_t i = 0; i < log.LineCount(); ++i) cuts += log.IsCut(i);
    ASSERT_EQ(cuts, 5u) << log.Text();  // the long diagnostic once, the rule twice, two at a char
    // Copy of the whole log: the output within it, whole, as the build wrote it.
    form_->ExecLog->SelectAll();
    form_->ExecLog->Copy();
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_NE(copied.find("\n" + expect), std::string::npos) << copied;
    EXPECT_EQ(copied.find('\r'), std::string::npos);
    // Copy of the lines of the output only, from the start of the first to the end.
    const size_t first = log.Text().find(cp.FromUtf8(lines[0]));
    ASSERT_NE(first, std::string::npos);
    const size_t end = log.Text().find("(ExitCode");
    form_->ExecLog->Select(first, end);
    form_->ExecLog->Copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expect + "\n");
    // Ctrl+S: the whole log, as the copy gives it, in UTF-8.
    const std::string file = dir_ / ("saved-" + std::string(code_page) + ".txt");
    dialogs_.Clear();
    dialogs_.AnswerChooser(file);
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_EQ(dialogs_.shown()[0].kind, mrv::ShownDialog::Kind::SaveFile);
    EXPECT_EQ(dialogs_.shown()[0].text, cp.FromUtf8("実行結果の保存"));
    EXPECT_EQ(mrv::test::ReadFile(file), copied);
    form_.reset();
  }
}

TEST_F(FindAndSaveTest, SaveErrorsAreReportedAndTearNothing) {
  Start("UTF-8");
  Build("one\ntwo\n");
  // Cancelled: nothing is written, nothing shown.
  EXPECT_EQ(Save(std::nullopt).size(), 1u);
  // A folder that does not exist.
  const std::string missing = dir_ / "no/such/folder/log.txt";
  auto shown = Save(missing);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].kind, mrv::ShownDialog::Kind::Box);
  EXPECT_EQ(shown[1].text, "Cannot create file \"" + missing + "\". No such file or directory.");
  EXPECT_EQ(shown[1].icon, mrv::MsgIcon::Error);
  EXPECT_EQ(shown[1].caption, mrv::ApplicationTitle());
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  // A folder in the way: it stays as it was, and no temporary file is left beside it.
  const fs::path folder = dir_.path() / "saves";
  mrv::test::WriteFile(folder / "taken" / "keep.txt", "kept");
  shown = Save((folder / "taken").string());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].icon, mrv::MsgIcon::Error);
  EXPECT_EQ(mrv::test::ReadFile(folder / "taken" / "keep.txt"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // An older, longer file is replaced whole.
  const fs::path old = folder / "old.txt";
  mrv::test::WriteFile(old, std::string(100000, 'o'));
  EXPECT_EQ(Save(old.string()).size(), 1u);
  const mrv::ExecLogBuffer& log = form_->ExecLog->buffer();
  EXPECT_EQ(mrv::test::ReadFile(old), mrv::WrittenText(log, 0, log.ByteSize()));
  EXPECT_NE(mrv::test::ReadFile(old).find("one\ntwo\n"), std::string::npos);
}

TEST_F(FindAndSaveTest, FindBarUnderTheLogFindsAcrossTheCut) {
  TMainForm& f = Start("UTF-8");
  // The bar sits right under the log on its page.
  auto* page = static_cast<QVBoxLayout*>(f.TabSheet2->layout());
  ASSERT_NE(f.FindBar, nullptr);
  EXPECT_EQ(page->indexOf(f.FindBar), page->indexOf(f.ExecLog) + 1);
  EXPECT_EQ(f.ExecLog->parentWidget(), f.TabSheet2);
  EXPECT_FALSE(f.FindBar->isVisible());
  // Ctrl+F on the first page stays the tree's key.
  f.ApTree->setFocus();
  QTest::keyClick(f.ApTree, Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(f.FindBar->isVisible());

  Build(std::string(70, '.') + "did you mean 'name'?\nwhat did you MEAN\n");
  const mrv::ExecLogBuffer& log = f.ExecLog->buffer();
  ASSERT_EQ(f.PageControl1->currentWidget(), f.TabSheet2);
  f.ExecLog->setFocus();
  QTest::keyClick(f.ExecLog, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(f.FindBar->isVisible());
  EXPECT_TRUE(f.FindBar->FindText->hasFocus());
  QTest::keyClicks(f.FindBar->FindText, "mean");
  const size_t begin = f.ExecLog->SelectionStart(), end = f.ExecLog->SelectionEnd();
  EXPECT_TRUE(log.IsCut(log.LineOfOffset(begin)));
  EXPECT_EQ(log.LineOfOffset(end), log.LineOfOffset(begin) + 1);
  EXPECT_EQ(mrv::WrittenText(log, begin, end), "mean");
  EXPECT_GT(MarkedPixels(), 0);  // "MEAN" on the next line
  // F3: the next one, any case; with the case kept there is no other.
  QTest::keyClick(f.FindBar->FindText, Qt::Key_F3);
  EXPECT_EQ(mrv::WrittenText(log, f.ExecLog->SelectionStart(), f.ExecLog->SelectionEnd()), "MEAN");
  f.FindBar->FindCaseBox->setChecked(true);
  QTest::keyClick(f.FindBar->FindText, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(f.ExecLog->SelectionStart(), begin);
  // Esc closes the bar and gives the log the focus.
  QTest::keyClick(f.FindBar->FindText, Qt::Key_Escape);
  EXPECT_FALSE(f.FindBar->isVisible());
  EXPECT_TRUE(f.ExecLog->hasFocus());
  EXPECT_EQ(MarkedPixels(), 0);
  // The menu item from another page brings the log's page and opens the bar.
  f.PageControl1->setCurrentIndex(0);
  f.FindMenu->trigger();
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet2);
  EXPECT_TRUE(f.FindBar->isVisible());
  // A new run empties the log; the bar stays open and marks the new lines.
  Build("mean again\n");
  EXPECT_TRUE(f.FindBar->isVisible());
  EXPECT_FALSE(f.FindBar->Searching());
}

}  // namespace
