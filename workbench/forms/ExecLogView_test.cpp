/*
 * Drives a shown ExecLogView with key and mouse events and direct calls, then checks its bytes,
 * caret, selection, clipboard and scroll bars. The fixture makes UTF-8 the current code page for
 * each test and puts the former one back, so a test may switch it freely. Events are delivered
 * synchronously and their effect on the caret can be checked at once, but scrolling after an
 * append is queued and needs Settle first.
 */
#include "forms/ExecLogView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "core/codepage.h"

namespace mrv {
namespace {

// QApplication keeps references to argc and argv, so they are static. The application is made once
// and stays for all tests.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "forms_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

class ExecLogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    saved_ = std::make_unique<CodePage>(CodePage::Current());
    // Set before the view is built, because its constructor encodes the initial text in the
    // current code page.
    CodePage::SetCurrent(CodePage::FromName("UTF-8"));
    view_ = std::make_unique<ExecLogView>();
    view_->resize(400, 200);
    view_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The view goes first, so it never runs under the restored code page.
    view_.reset();
    CodePage::SetCurrent(*saved_);
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(view_.get(), &press);
  }
  // Sent to the viewport, so positions use the same coordinates as PointOfOffset; the scroll area
  // passes them on to the view's handlers.
  void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QPointF local(at);
    QPointF global = view_->viewport()->mapToGlobal(local);
    // By the time of a release the button is no longer held.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, local, global, Qt::LeftButton, buttons, mods);
    QApplication::sendEvent(view_->viewport(), &ev);
  }
  // Event-loop turns for a while: repaints are coalesced and may wait a few milliseconds.
  static void Settle() {
    // Sixty milliseconds cover several of the view's 15 ms repaint intervals.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60) QApplication::processEvents();
  }
  std::unique_ptr<CodePage> saved_;
  std::unique_ptr<ExecLogView> view_;
};

TEST_F(ExecLogViewTest, StartsAsTheDesignedBox) {
  EXPECT_EQ(view_->buffer().Text(), "実行結果");
  EXPECT_EQ(view_->objectName(), "ExecLog");
  EXPECT_EQ(view_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view_->viewport()->palette().color(QPalette::Base), QColor(0, 0, 0));
  EXPECT_EQ(view_->viewport()->palette().color(QPalette::Text), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(view_->font().families().value(0), "IPAGothic");
  EXPECT_TRUE(view_->font().fixedPitch());
  EXPECT_EQ(view_->CaretLine(), 0);
}

TEST_F(ExecLogViewTest, AppendPutsCaretAtEndAndScrollsThereOnTheNextTurn) {
  view_->ClearLog();
  // Each of the 500 lines ends in CR LF, so an empty line follows them: 501 in all, with the caret
  // on index 500.
  for (int i = 0; i < 500; ++i) view_->AppendBytes("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(view_->buffer().LineCount(), 501u);
  EXPECT_EQ(view_->CaretOffset(), view_->buffer().ByteSize());
  EXPECT_EQ(view_->CaretLine(), 500);
  EXPECT_EQ(view_->FirstVisibleLine(), 0u);  // lazily: nothing scrolled yet
  Settle();
  size_t first = view_->FirstVisibleLine();
  EXPECT_LE(first, 500u);
  EXPECT_GT(first + view_->VisibleLineCount(), 500u);
  EXPECT_EQ(view_->verticalScrollBar()->value(), view_->verticalScrollBar()->maximum());
}

TEST_F(ExecLogViewTest, PasteEndsTheTextWithOneLineEnd) {
  struct Row {
    std::string log, pasted, expected;
  } rows[] = {
      {"", "main.c(3): x", "main.c(3): x\r\n"},
      {"a\r\n", "b\n", "a\r\nb\r\n\r\n"},
      {"a\r\n", "x\ny\rz\r\n", "a\r\nx\r\ny\r\nz\r\n\r\n"},
      {"a\r\n", "", "a\r\n\r\n"},
  };
  for (const auto& r : rows) {
    view_->SetLogText(r.log);
    // The caret is put at the front to show that pasting still goes to the end.
    view_->SetCaretOffset(0);
    view_->PasteText(r.pasted);
    EXPECT_EQ(view_->buffer().Text(), r.expected) << r.pasted;
    EXPECT_EQ(view_->CaretOffset(), r.expected.size());
  }
}

TEST_F(ExecLogViewTest, CaretLineIsWhereTheSelectionStarts) {
  view_->SetLogText("l0\r\nl1\r\nl2\r\nl3\r\nl4");
  // Each line but the last takes 4 bytes, so the lines start at 0, 4, 8, 12 and 16.
  const ExecLogBuffer& b = view_->buffer();
  view_->Select(b.LineStart(2) + 1, b.LineStart(4));
  EXPECT_EQ(view_->CaretLine(), 2);
  // Anchor 17 and caret 4: the selected bytes run from the lower to the higher offset, and
  // CaretLine follows the lower one.
  view_->Select(b.LineStart(4) + 1, b.LineStart(1));  // selected backwards
  EXPECT_EQ(view_->CaretLine(), 1);
  EXPECT_EQ(view_->SelectedBytes(), "l1\r\nl2\r\nl3\r\nl");
  view_->SetCaretOffset(b.LineStart(3) + 2);
  EXPECT_FALSE(view_->HasSelection());
  EXPECT_EQ(view_->CaretLine(), 3);
  // Far past the end, so it is clamped to the last line.
  view_->SetCaretToLineStart(99);
  EXPECT_EQ(view_->CaretOffset(), b.LineStart(4));
}

TEST_F(ExecLogViewTest, KeysMoveSelectAndCopyAndTheHookComesFirst) {
  // The literal is split because "def" would otherwise be read as more hex digits of the escape.
  view_->SetLogText(
      "abc\r\n\xFF\xFE"
      "def\r\nxyz");
  Key(Qt::Key_Down);
  EXPECT_EQ(view_->CaretLine(), 1);
  Key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(view_->SelectedBytes(),
            "\xFF\xFE"
            "def");  // the buffer keeps invalid bytes
  Key(Qt::Key_C, Qt::ControlModifier);
  // Each undecodable byte reaches the clipboard as one replacement character.
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("\uFFFD\uFFFDdef"));
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view_->SelectedBytes(), view_->buffer().Text());
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view_->CaretOffset(), view_->buffer().ByteSize());

  std::vector<int> seen;
  view_->SetKeyHook([&](QKeyEvent& e) {
    seen.push_back(e.key());
    // Only Home is consumed; other keys are recorded and still handled by the view.
    return e.key() == Qt::Key_Home;
  });
  Key(Qt::Key_Home);  // consumed by the hook: the caret stays
  EXPECT_EQ(view_->CaretOffset(), view_->buffer().ByteSize());
  Key(Qt::Key_Up);  // passed on
  EXPECT_EQ(view_->CaretLine(), 1);
  EXPECT_EQ(seen, (std::vector<int>{Qt::Key_Home, Qt::Key_Up}));
}

TEST_F(ExecLogViewTest, MultibyteCharactersAreNeverSplit) {
  CodePage::SetCurrent(CodePage::FromName("CP932"));
  // 0x83 0x5C is one character whose second byte looks like a backslash.
  view_->SetLogText(
      "\x83\x5C"
      "a\r\nb");
  view_->SetCaretOffset(1);
  EXPECT_EQ(view_->CaretOffset(), 0u);
  Key(Qt::Key_Right);
  EXPECT_EQ(view_->CaretOffset(), 2u);
  // The first press goes from 2 to 3, the next crosses CR LF in one step to 5.
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(view_->CaretLine(), 1);
  Key(Qt::Key_Left);
  EXPECT_EQ(view_->CaretOffset(), 3u);  // end of the first line's text
}

TEST_F(ExecLogViewTest, MouseClickDragAndDoubleClick) {
  view_->SetLogText("first line\r\nmain.c(27): error here\r\nthird");
  const ExecLogBuffer& b = view_->buffer();
  // One pixel inside the character, so the nearer edge is its left one, and half a row down to be
  // clear of the row's borders.
  QPoint at = view_->PointOfOffset(b.LineStart(1) + 7) + QPoint(1, view_->LineHeight() / 2);
  Mouse(QEvent::MouseButtonPress, at);
  Mouse(QEvent::MouseButtonRelease, at);
  EXPECT_EQ(view_->CaretOffset(), b.LineStart(1) + 7);
  QPoint to = view_->PointOfOffset(b.LineStart(2) + 2) + QPoint(1, view_->LineHeight() / 2);
  Mouse(QEvent::MouseButtonPress, at);
  Mouse(QEvent::MouseMove, to);
  Mouse(QEvent::MouseButtonRelease, to);
  // The drag crosses a line end, whose two bytes are part of the selection.
  EXPECT_EQ(view_->SelectedBytes(), "27): error here\r\nth");

  int clicks = 0;
  QObject::connect(view_.get(), &ExecLogView::doubleClicked, [&] {
    ++clicks;
    // Checked inside the slot, since the selection must already be set when the signal arrives.
    EXPECT_EQ(view_->CaretLine(), 1);
  });
  Mouse(QEvent::MouseButtonDblClick, at);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(view_->SelectedBytes(), "main.c(27):");
}

TEST_F(ExecLogViewTest, PaintsLongAndOddLinesAndWidensTheScrollRange) {
  std::string text(5000, 'x');
  // Adds leading tabs, control bytes and a UTF-8 lead byte with nothing after it, which painting
  // has to get through.
  text += "\r\n\t\ttab\r\n\x01\x02\xC3\r\n";
  view_->SetLogText(text);
  view_->SelectAll();
  view_->setFocus();
  // grab renders the widget, so paintEvent runs here with everything selected.
  QImage shot = view_->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  Settle();
  // Asks for 5 pixels a character, a low bound that leaves room for different fonts and for the
  // viewport's width.
  EXPECT_GE(view_->horizontalScrollBar()->maximum(), 5000 * 5);
  view_->SetCaretOffset(4999);
  view_->ScrollCaretIntoView();
  EXPECT_GT(view_->horizontalScrollBar()->value(), 0);
  view_->SetCaretOffset(0);
  // The caret's x is now left of the scroll position, and the quarter-width margin is cut off at
  // 0.
  view_->ScrollCaretIntoView();
  EXPECT_EQ(view_->horizontalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace mrv
