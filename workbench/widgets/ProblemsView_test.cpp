/*
 * Drives the problem list together with the log it reads, on one page widget, by feeding in
 * compiler output as text. The bytes pass through the line assembler into the log, and the list
 * makes a row of each diagnostic line that its filter lets through: by itself from the event loop,
 * or right away when a test calls CatchUp. The tests then check the cells, the filter switches,
 * the activation signal and the height under mouse drags.
 */
#include "widgets/ProblemsView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/line_assembler.h"
#include "tests/support/qt_test_app.h"
#include "widgets/ExecLogView.h"

namespace mrv {
namespace {

// page_ is the one owner here: log_ and view_ are its children and must not be deleted on their
// own. SetUp has to run before the first Feed, since it is what gives log_ a value.
class ProblemsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    CodePage::SetCurrent(CodePage::FromName("UTF-8"));
    page_ = std::make_unique<QWidget>();
    page_->resize(900, 600);
    auto* layout = new QVBoxLayout(page_.get());
    log_ = new ExecLogView(page_.get());
    // The stretch of 1 gives the log the spare height of the page, so what the list gives up goes
    // to the log.
    layout->addWidget(log_, 1);
    view_ = new ProblemsView(log_, page_.get());
    layout->addWidget(view_);
    log_->ClearLog();
  }
  void TearDown() override {
    // Deletes log_ and view_ too, while the test's code page is still set; nothing may be fed
    // after this.
    page_.reset();
    CodePage::SetCurrent(saved_);
  }

  /// Relayed output as the runner feeds it: through the 80-byte assembly into the log.
  void Feed(const std::string& bytes) {
    // Line ends go in as CR, so "a\nb\n" reaches the assembler as "a\rb\r".
    std::string relayed = bytes;
    for (char& c : relayed)
      if (c == '\n') c = 13;
    assembler_.Feed(relayed);
  }
  /// The texts of a row, column by column.
  std::vector<std::string> Row(int row) const {
    std::vector<std::string> out;
    QAbstractItemModel* m = view_->Table()->model();
    for (int c = 0; c < m->columnCount(); ++c)
      out.push_back(m->data(m->index(row, c)).toString().toStdString());
    return out;
  }
  int Rows() const { return view_->Table()->model()->rowCount(); }

  // Read when the fixture is constructed, which is before SetUp switches the code page.
  CodePage saved_ = CodePage::Current();
  std::unique_ptr<QWidget> page_;
  ExecLogView* log_ = nullptr;
  ProblemsView* view_ = nullptr;
  // The lambda reads log_ at each call rather than copying it, so the assembler can be built while
  // log_ is still null.
  LineAssembler assembler_{[this](const LogBatch& b) { log_->AppendOutput(b); }};
};

TEST_F(ProblemsViewTest, FillsWhileTheStreamArrivesOneRowPerDiagnosticLine) {
  // 127 bytes long: with lines of 80 bytes it becomes pieces of 80 and 47, and a first read of 100
  // stops 20 bytes into the second piece.
  const std::string long_error =
      "src/engine/module_001/translation_unit_0001.cpp:120:7: error: no matching function for "
      "call to 'frobnicate(const Widget&, int)'";
  using Cells = std::vector<std::string>;
  // The steps share one log, so the rows add up from step to step and their order matters.
  struct Step {
    std::string output;
    std::vector<Cells> rows_after;  ///< the rows that this output adds
  } steps[] = {
      {"make -f hello.mak\ngcc -Wall -c hello.c\n", {}},
      {"hello.c: In function 'main':\n"
       "hello.c:10:9: warning: unused variable 'repeat' [-Wunused-variable]\n",
       {{"警告", "hello.c", "10", "9", "unused variable 'repeat' [-Wunused-variable]"}}},
      {"   10 |     int repeat = 3;\n      |         ^~~~~~\n", {}},
      // A diagnostic longer than the log's 80-byte lines, its end in a later read.
      {long_error.substr(0, 100), {}},
      {long_error.substr(100) + "\n",
       {{"エラー", "src/engine/module_001/translation_unit_0001.cpp", "120", "7",
         "no matching function for call to 'frobnicate(const Widget&, int)'"}}},
      {"main.c(27): error C2065: 'x': undeclared identifier\n",
       {{"エラー", "main.c", "27", "", "error C2065: 'x': undeclared identifier"}}},
      {"エラー E2451 main.c 9: 未定義のシンボル 'x'\n",
       {{"エラー", "main.c", "9", "", "エラー E2451 main.c 9: 未定義のシンボル 'x'"}}},
      {"make: *** [hello.mak:8: greet.o] Error 1\n",
       {{"エラー", "hello.mak", "8", "", "make: *** [hello.mak:8: greet.o] Error 1"}}},
  };
  int expected = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.output);
    Feed(s.output);
    expected += static_cast<int>(s.rows_after.size());
    // The rows come from the event loop, without a call of ours.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == expected; }, 2000)) << Rows();
    // New rows stand at the end: with expected at 2 and one row added, k = 0 reads row 1.
    for (size_t k = 0; k < s.rows_after.size(); ++k)
      EXPECT_EQ(Row(expected - static_cast<int>(s.rows_after.size()) + static_cast<int>(k)),
                s.rows_after[k]);
  }
  // The cut line is one row on its first piece, and the log holds it in two.
  const ExecLogBuffer& buffer = log_->buffer();
  // Row 1 is the long error, the second diagnostic of the steps. RowLine gives the log line on
  // which it starts, which must also be the first line of its span.
  const size_t cut_row_line = view_->RowLine(1);
  EXPECT_TRUE(buffer.IsCut(cut_row_line));
  EXPECT_EQ(buffer.OutputLineSpan(cut_row_line).first, cut_row_line);
  // The four are the long error, C2065, E2451 and the line from make.
  EXPECT_EQ(view_->Problems().Count(LineKind::kError), 4u);
  EXPECT_EQ(view_->Problems().Count(LineKind::kWarning), 1u);

  // Emptied for the next run: no rows, and the next diagnostic is announced again.
  QSignalSpy first(view_, &ProblemsView::firstProblemArrived);
  // Clearing the log must empty the list at once, since the row count is read with no event
  // processing in between. The assembler is separate from the log and is reset by its own call.
  log_->ClearLog();
  assembler_.Reset();
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(view_->Problems().EntryCount(), 0u);
  Feed("a.c:1:1: note: n\nb.c:2:1: error: e\n");
  view_->CatchUp();
  // Two diagnostics came in, yet the signal is sent once.
  EXPECT_EQ(first.count(), 1);
  EXPECT_EQ(Rows(), 1);  // the note is filtered out by default
}

TEST_F(ProblemsViewTest, FilterByKindFromItsSwitchesKeepsTheCurrentLine) {
  Feed("a.c:1:1: error: e1\na.c:2:1: warning: w1\na.c:2:1: note: n1\na.c:3:1: error: e2\n");
  view_->CatchUp();
  ASSERT_EQ(Rows(), 3);
  EXPECT_TRUE(view_->FilterButton(LineKind::kError)->isChecked());
  EXPECT_TRUE(view_->FilterButton(LineKind::kWarning)->isChecked());
  EXPECT_FALSE(view_->FilterButton(LineKind::kNote)->isChecked());
  // With notes hidden the rows are e1, w1, e2, so row 2 is e2.
  view_->SetCurrentRow(2);  // e2
  // Each click flips one switch on top of the clicks before it. From errors and warnings the shown
  // kinds go to all three, then errors and notes, notes alone, none, and errors alone.
  struct Click {
    LineKind kind;
    std::vector<std::string> kinds;
  } clicks[] = {
      {LineKind::kNote, {"エラー", "警告", "備考", "エラー"}},
      {LineKind::kWarning, {"エラー", "備考", "エラー"}},
      {LineKind::kError, {"備考"}},
      {LineKind::kNote, {}},
      {LineKind::kError, {"エラー", "エラー"}},
  };
  for (const Click& c : clicks) {
    view_->FilterButton(c.kind)->click();
    std::vector<std::string> kinds;
    for (int r = 0; r < Rows(); ++r) kinds.push_back(Row(r)[0]);
    EXPECT_EQ(kinds, c.kinds);
  }
  EXPECT_EQ(view_->Kinds(), unsigned{kShowErrors});
  // The current row went away with the errors and is not brought back.
  EXPECT_EQ(view_->CurrentRow(), -1);
  // Only e1 and e2 are shown here, so row 1 is e2. With all kinds the rows are e1, w1, n1, e2, and
  // the same entry must be found again at row 3.
  view_->SetCurrentRow(1);
  view_->SetKinds(kShowAllKinds);
  EXPECT_EQ(view_->CurrentRow(), 3);  // still e2
  EXPECT_TRUE(view_->FilterButton(LineKind::kNote)->isChecked());
}

TEST_F(ProblemsViewTest, DoubleClickAndEnterActivateTheRowsLine) {
  page_->show();
  Feed("plain\na.c:1:1: error: e1\nplain\na.c:3:1: warning: w1\n");
  view_->CatchUp();
  QSignalSpy activated(view_, &ProblemsView::rowActivated);
  QTableView* table = view_->Table();
  // Lets the shown page be laid out, so that the cell has a real place to click on.
  QApplication::processEvents();
  // Column 4 holds the message; the columns before it are kind, file, line and column.
  const QRect cell = table->visualRect(table->model()->index(1, 4));
  ASSERT_TRUE(cell.isValid());
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  // The single click and the double click together must activate just once.
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated[0][0].value<size_t>(), 3u);
  view_->SetCurrentRow(0);
  QTest::keyClick(table, Qt::Key_Return);
  ASSERT_EQ(activated.count(), 2);
  EXPECT_EQ(activated[1][0].value<size_t>(), 1u);
  // No current row: Enter activates nothing.
  table->clearSelection();
  QTest::keyClick(table, Qt::Key_Enter);
  EXPECT_EQ(activated.count(), 2);
}

TEST_F(ProblemsViewTest, TheHandleResizesTheListAgainstTheLog) {
  page_->show();
  QApplication::processEvents();
  const int before = view_->height();
  QWidget* handle = view_->Handle();
  const QPoint at = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
  // Made by hand so that it carries the left button as held down, as in a drag. The local and
  // global positions are taken from the same point.
  QMouseEvent move(QEvent::MouseMove, QPointF(at - QPoint(0, 100)),
                   QPointF(handle->mapToGlobal(at - QPoint(0, 100))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at - QPoint(0, 100));
  // The new height is read only after the layout has had its turn.
  QApplication::processEvents();
  // The list lies below the log, so moving its upper edge up by 100 makes it 100 higher.
  EXPECT_EQ(view_->height(), before + 100);
  EXPECT_EQ(log_->parentWidget(), page_.get());
  // Dragged far down and far up: it keeps a few rows, and the log keeps a part of the page.
  for (int dy : {2000, -2000}) {
    // The point is in the handle's own coordinates, so it still fits after the last drag has moved
    // the handle.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent far(QEvent::MouseMove, QPointF(at + QPoint(0, dy)),
                    QPointF(handle->mapToGlobal(at + QPoint(0, dy))), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(handle, &far);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, dy));
    QApplication::processEvents();
    // For a page 600 high this keeps the list between 60 and 540.
    EXPECT_GE(view_->height(), 60);
    EXPECT_LE(view_->height(), page_->height() - 60);
  }
}

}  // namespace
}  // namespace mrv
