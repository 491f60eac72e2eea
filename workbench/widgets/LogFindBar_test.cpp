#include "widgets/LogFindBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/line_assembler.h"
#include "core/log_text.h"
#include "platform/desktop_services.h"
#include "tests/support/qt_test_app.h"

namespace mrv {
namespace {

class LogFindBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    saved_ = std::make_unique<CodePage>(CodePage::Current());
    CodePage::SetCurrent(CodePage::FromName("UTF-8"));
    page_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page_.get());
    view_ = new ExecLogView(page_.get());
    view_->ClearLog();
    bar_ = new LogFindBar(view_, page_.get());
    layout->addWidget(view_, 1);
    layout->addWidget(bar_);
    // As the window does: F3 and Shift+F3 from the log too.
    page_->addAction(bar_->FindNextAction());
    page_->addAction(bar_->FindPrevAction());
    page_->resize(700, 300);
    page_->show();
    QApplication::setActiveWindow(page_.get());
    QApplication::processEvents();
  }
  void TearDown() override {
    page_.reset();
    CodePage::SetCurrent(*saved_);
  }
  /// The log of a build that printed output (LF line ends, relayed as 13).
  void Build(const std::string& output) {
    LineAssembler assembler([&](const LogBatch& batch) { view_->AppendOutput(batch); });
    for (char c : output)
      assembler.AppendOutputChar(c == '\n' ? 13 : static_cast<unsigned char>(c));
    assembler.Deliver();
    view_->FlushPending();
  }
  std::string Selected() const {
    return WrittenText(view_->buffer(), view_->SelectionStart(), view_->SelectionEnd());
  }
  /// Pixels in the colour of the marks on the display line that holds offset.
  int MarkedPixels(size_t offset) {
    view_->FlushPending();
    QImage image = view_->viewport()->grab().toImage();
    const QRgb mark = ExecLogView::kMatchColor.rgb();
    const int top = view_->PointOfOffset(offset).y();
    int n = 0;
    for (int y = std::max(0, top); y < std::min(image.height(), top + view_->LineHeight()); ++y)
      for (int x = 0; x < image.width(); ++x)
        n += (image.pixel(x, y) & 0xFFFFFF) == (mark & 0xFFFFFF);
    return n;
  }
  void WaitForSearch() {
    QElapsedTimer clock;
    clock.start();
    while (bar_->Searching() && clock.elapsed() < 20000) QApplication::processEvents();
    ASSERT_FALSE(bar_->Searching());
  }
  std::string Status() const { return bar_->FindStatus->text().toStdString(); }

  std::unique_ptr<CodePage> saved_;
  std::unique_ptr<QWidget> page_;
  ExecLogView* view_ = nullptr;
  LogFindBar* bar_ = nullptr;
  RecordingDesktopServices desktop_;
};

TEST_F(LogFindBarTest, FindsAcrossACutAndMarksEveryOccurrence) {
  Build("did you mean?\n" + std::string(70, '.') + "did you mean 'name'?\nMEAN\n");
  const ExecLogBuffer& log = view_->buffer();
  ASSERT_TRUE(log.IsCut(1));
  bar_->Open();
  EXPECT_TRUE(bar_->isVisible());
  EXPECT_TRUE(bar_->FindText->hasFocus());
  // Typed from the caret at the end: round to the first occurrence, which the longer text
  // keeps.
  QTest::keyClick(bar_->FindText, Qt::Key_M);
  EXPECT_EQ(Status(), LogFindBar::kWrappedToStart);
  QTest::keyClicks(bar_->FindText, "ean");
  EXPECT_EQ(view_->SelectionStart(), 8u);
  EXPECT_EQ(Selected(), "mean");
  EXPECT_EQ(Status(), "");
  // Enter: the next one, across the cut; the copy of it is the word as the build wrote it.
  QTest::keyClick(bar_->FindText, Qt::Key_Return);
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 1u);
  EXPECT_EQ(log.LineOfOffset(view_->SelectionEnd()), 2u);
  EXPECT_EQ(Selected(), "mean");
  view_->Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("mean"));
  EXPECT_EQ(Status(), "");
  // Every other occurrence is marked; the current one is the selection.
  EXPECT_GT(MarkedPixels(8), 0);
  EXPECT_GT(MarkedPixels(log.LineStart(3)), 0);
  EXPECT_EQ(MarkedPixels(log.LineStart(4)), 0);
  // With the case kept, "MEAN" is no match.
  bar_->FindCaseBox->setChecked(true);
  EXPECT_EQ(MarkedPixels(log.LineStart(3)), 0);
  EXPECT_GT(MarkedPixels(8), 0);
  // Shift+Enter goes back.
  QTest::keyClick(bar_->FindText, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(view_->SelectionStart(), 8u);
}

TEST_F(LogFindBarTest, TheCaseSwitchAndATextThatIsNotThere) {
  Build("Error: a\nerror: b\nERROR: c\n");
  const ExecLogBuffer& log = view_->buffer();
  view_->SetCaretOffset(0);
  bar_->Open();
  bar_->FindText->setText(QStringLiteral("error"));
  std::vector<size_t> lines;
  for (int i = 0; i < 4; ++i) {
    bar_->FindNextAction()->trigger();
    lines.push_back(log.LineOfOffset(view_->SelectionStart()));
  }
  EXPECT_EQ(lines, (std::vector<size_t>{0, 1, 2, 0}));
  EXPECT_EQ(Status(), LogFindBar::kWrappedToStart);
  bar_->FindCaseBox->setChecked(true);  // typed-ahead from the match: the next exact one
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 1u);
  bar_->FindNextAction()->trigger();
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 1u);
  bar_->FindPrevAction()->trigger();
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 1u);
  EXPECT_EQ(Status(), LogFindBar::kWrappedToEnd);
  // Not there: the selection stays; typing is silent, asking again beeps.
  QTest::keyClicks(bar_->FindText, "x");
  EXPECT_EQ(Status(), LogFindBar::kNotFound);
  EXPECT_EQ(desktop_.beeps, 0);
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 1u);
  QTest::keyClick(bar_->FindText, Qt::Key_F3);
  EXPECT_EQ(desktop_.beeps, 1);
  // A character that the code page lacks cannot be in the log.
  CodePage::SetCurrent(CodePage::FromName("CP932"));
  bar_->FindText->setText(QStringLiteral("é"));
  bar_->FindNext();
  EXPECT_EQ(Status(), LogFindBar::kNotFound);
}

TEST_F(LogFindBarTest, EscClosesTheBarAndTheMarksGo) {
  Build("alpha beta\nbeta gamma\n");
  view_->Select(6, 10);  // "beta": taken as the text
  bar_->Open();
  EXPECT_EQ(bar_->FindText->text(), QStringLiteral("beta"));
  EXPECT_EQ(bar_->FindText->selectedText(), QStringLiteral("beta"));
  EXPECT_GT(MarkedPixels(view_->buffer().LineStart(1)), 0);
  QTest::keyClick(bar_->FindText, Qt::Key_Escape);
  EXPECT_FALSE(bar_->isVisible());
  EXPECT_TRUE(view_->hasFocus());
  EXPECT_EQ(MarkedPixels(view_->buffer().LineStart(1)), 0);
  // F3 in the log opens the bar again on the same text and finds the next one.
  QTest::keyClick(view_, Qt::Key_F3);
  EXPECT_TRUE(bar_->isVisible());
  EXPECT_EQ(view_->SelectionStart(), view_->buffer().LineStart(1));
  // Esc in the log closes it too; a selection of more than one line is not taken.
  QTest::keyClick(view_, Qt::Key_Escape);
  EXPECT_FALSE(bar_->isVisible());
  view_->SelectAll();
  bar_->Open();
  EXPECT_EQ(bar_->FindText->text(), QStringLiteral("beta"));
  view_->Select(0, 5);  // once open, Ctrl+F keeps the text
  bar_->Open();
  EXPECT_EQ(bar_->FindText->text(), QStringLiteral("beta"));
  bar_->FindCloseBtn->click();
  EXPECT_FALSE(bar_->isVisible());
}

TEST_F(LogFindBarTest, ALargeLogIsSearchedAcrossEventLoopTurns) {
  std::string text;
  for (int i = 0; i < 400000; ++i) text += "step " + std::to_string(i) + " ok\r\n";
  text += "the needle\r\n";
  view_->buffer().SetText(text);
  view_->Changed();
  view_->SetCaretOffset(0);
  bar_->Open();
  bar_->FindText->setText(QStringLiteral("needle"));
  bar_->FindNext();
  EXPECT_TRUE(bar_->Searching());
  EXPECT_EQ(Status(), LogFindBar::kSearching);
  WaitForSearch();
  EXPECT_EQ(Selected(), "needle");
  EXPECT_EQ(Status(), "");
  view_->FlushPending();  // scrolled into view
  const size_t shown = view_->DisplayLineOfOffset(view_->CaretOffset());
  EXPECT_GE(shown, view_->FirstVisibleLine());
  EXPECT_LT(shown, view_->FirstVisibleLine() + view_->VisibleLineCount());
  // Emptying the log ends a running search.
  bar_->FindNext();
  ASSERT_TRUE(bar_->Searching());
  view_->ClearLog();
  bar_->LogReset();
  EXPECT_FALSE(bar_->Searching());
}

TEST_F(LogFindBarTest, F3WhileTheBuildStreamsGoesOnFromTheLastMatch) {
  Build("step 1 found\nstep 2 found\n");
  const ExecLogBuffer& log = view_->buffer();
  view_->SetCaretOffset(0);
  bar_->Open();
  bar_->FindText->setText(QStringLiteral("found"));
  bar_->FindNext();
  WaitForSearch();
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 0u);
  // More output: the log puts its caret at its end, and F3 goes on from the match, not round.
  Build("step 3 found\n");
  ASSERT_FALSE(view_->HasSelection());
  ASSERT_EQ(view_->CaretOffset(), log.ByteSize());
  bar_->FindNext();
  WaitForSearch();
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 1u);
  EXPECT_EQ(Status(), "");
  Build("step 4\n");
  QTest::keyClick(view_, Qt::Key_F3);
  WaitForSearch();
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 2u);
  Build("step 5\n");
  bar_->FindPrevious();
  WaitForSearch();
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 1u);
  // A new run starts from its end again.
  view_->ClearLog();
  bar_->LogReset();
  Build("step 1 found\nstep 2 found\n");
  bar_->FindNext();
  WaitForSearch();
  EXPECT_EQ(log.LineOfOffset(view_->SelectionStart()), 0u);
  EXPECT_EQ(Status(), LogFindBar::kWrappedToStart);
}

}  // namespace
}  // namespace mrv
