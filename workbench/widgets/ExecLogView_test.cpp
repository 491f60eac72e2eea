#include "widgets/ExecLogView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

#include "core/codepage.h"
#include "core/control_sequences.h"
#include "tests/support/qt_test_app.h"

namespace mrv {
namespace {

class ExecLogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    saved_ = std::make_unique<CodePage>(CodePage::Current());
    CodePage::SetCurrent(CodePage::FromName("UTF-8"));
    view_ = std::make_unique<ExecLogView>();
    view_->resize(400, 200);
    view_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    view_.reset();
    CodePage::SetCurrent(*saved_);
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(view_.get(), &press);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QPointF local(at);
    QPointF global = view_->viewport()->mapToGlobal(local);
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, local, global, Qt::LeftButton, buttons, mods);
    QApplication::sendEvent(view_->viewport(), &ev);
  }
  // Event-loop turns for a while: repaints are coalesced and may wait a few milliseconds.
  static void Settle() {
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
      // After a last line with text (the initial text) the paste starts a line of its own.
      {"実行結果", "foo.c(10): error", "実行結果\r\nfoo.c(10): error\r\n"},
      {"a\r\nb", "c", "a\r\nb\r\nc\r\n"},
  };
  for (const auto& r : rows) {
    view_->SetLogText(r.log);
    view_->SetCaretOffset(0);
    view_->PasteText(r.pasted);
    EXPECT_EQ(view_->buffer().Text(), r.expected) << r.pasted;
    EXPECT_EQ(view_->CaretOffset(), r.expected.size());
  }
}

TEST_F(ExecLogViewTest, CaretLineIsWhereTheSelectionStarts) {
  view_->SetLogText("l0\r\nl1\r\nl2\r\nl3\r\nl4");
  const ExecLogBuffer& b = view_->buffer();
  view_->Select(b.LineStart(2) + 1, b.LineStart(4));
  EXPECT_EQ(view_->CaretLine(), 2);
  view_->Select(b.LineStart(4) + 1, b.LineStart(1));  // selected backwards
  EXPECT_EQ(view_->CaretLine(), 1);
  EXPECT_EQ(view_->SelectedBytes(), "l1\r\nl2\r\nl3\r\nl");
  view_->SetCaretOffset(b.LineStart(3) + 2);
  EXPECT_FALSE(view_->HasSelection());
  EXPECT_EQ(view_->CaretLine(), 3);
  view_->SetCaretToLineStart(99);
  EXPECT_EQ(view_->CaretOffset(), b.LineStart(4));
}

TEST_F(ExecLogViewTest, KeysMoveSelectAndCopyAndTheHookComesFirst) {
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
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("\uFFFD\uFFFDdef"));
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view_->SelectedBytes(), view_->buffer().Text());
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view_->CaretOffset(), view_->buffer().ByteSize());

  std::vector<int> seen;
  view_->SetKeyHook([&](QKeyEvent& e) {
    seen.push_back(e.key());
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
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(view_->CaretLine(), 1);
  Key(Qt::Key_Left);
  EXPECT_EQ(view_->CaretOffset(), 3u);  // end of the first line's text
}

TEST_F(ExecLogViewTest, MouseClickDragAndDoubleClick) {
  view_->SetLogText("first line\r\nmain.c(27): error here\r\nthird");
  const ExecLogBuffer& b = view_->buffer();
  QPoint at = view_->PointOfOffset(b.LineStart(1) + 7) + QPoint(1, view_->LineHeight() / 2);
  Mouse(QEvent::MouseButtonPress, at);
  Mouse(QEvent::MouseButtonRelease, at);
  EXPECT_EQ(view_->CaretOffset(), b.LineStart(1) + 7);
  QPoint to = view_->PointOfOffset(b.LineStart(2) + 2) + QPoint(1, view_->LineHeight() / 2);
  Mouse(QEvent::MouseButtonPress, at);
  Mouse(QEvent::MouseMove, to);
  Mouse(QEvent::MouseButtonRelease, to);
  EXPECT_EQ(view_->SelectedBytes(), "27): error here\r\nth");

  int clicks = 0;
  QObject::connect(view_.get(), &ExecLogView::doubleClicked, [&] {
    ++clicks;
    EXPECT_EQ(view_->CaretLine(), 1);
  });
  Mouse(QEvent::MouseButtonDblClick, at);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(view_->SelectedBytes(), "main.c(27):");
}

// The display lines of the whole log, joined back per buffer line with the breaks marked.
std::vector<std::string> Rows(const ExecLogView& v) {
  std::vector<std::string> rows;
  for (size_t d = 0; d < v.DisplayLineCount(); ++d) rows.emplace_back(v.DisplayLine(d));
  return rows;
}

TEST_F(ExecLogViewTest, WrapsAtTheLastBlankThatFitsElseAtTheLastWholeCharacter) {
  const double width = view_->WrapWidth();
  ASSERT_GT(width, 100);
  QFontMetricsF fm(view_->font());
  auto shown_width = [&](std::string_view bytes) {
    return fm.horizontalAdvance(QString::fromUtf8(CodePage::Current().ToUtf8(bytes)));
  };
  struct Row {
    const char* code_page;
    std::string line;
    bool at_blanks;  // words that fit: every break follows a blank
  } rows[] = {
      {"UTF-8", std::string(300, 'x'), false},
      {"UTF-8",
       [] {
         std::string s;
         for (int i = 0; s.size() < 300; ++i) s += "word" + std::to_string(i) + " ";
         return s;
       }(),
       true},
      // Full-width characters: two bytes, twice as wide, never cut in half.
      {"CP932",
       [] {
         std::string s;
         for (int i = 0; i < 150; ++i) s += "\x82\xA0";  // hiragana a
         return s;
       }(),
       false},
      {"UTF-8", "ab " + std::string(400, 'y') + " cd", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line.substr(0, 20));
    CodePage::SetCurrent(CodePage::FromName(r.code_page));
    view_->SetLogText("short\r\n" + r.line + "\r\nend");
    std::vector<std::string> shown = Rows(*view_);
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown.front(), "short");
    EXPECT_EQ(shown.back(), "end");
    std::string joined;
    for (size_t d = 1; d + 1 < shown.size(); ++d) {
      const std::string& part = shown[d];
      joined += part;
      EXPECT_EQ(view_->DisplayLineStart(d),
                view_->buffer().LineStart(1) + joined.size() - part.size());
      std::string trimmed = part.substr(0, part.find_last_not_of(' ') + 1);
      EXPECT_LE(shown_width(trimmed), width) << part;
      if (d + 2 == shown.size()) break;  // the last part of the line need not be full
      // The next character would not have fitted; after a blank, nor the next word.
      const std::string& after = shown[d + 1];
      std::string next = part.back() == ' '
                             ? after.substr(0, after.find(' '))
                             : after.substr(0, CodePage::Current().CharLength(after, 0));
      EXPECT_GT(shown_width(part + next), width) << part;
      if (r.at_blanks) {
        EXPECT_EQ(part.back(), ' ');
      }
    }
    EXPECT_EQ(joined, r.line);
    if (std::string(r.code_page) == "CP932") {
      for (size_t d = 1; d + 1 < shown.size(); ++d) EXPECT_EQ(shown[d].size() % 2, 0u);
    }
  }
  // A line broken at its only blanks keeps the words whole: "ab " then the long run cut.
  EXPECT_EQ(view_->DisplayLine(1), "ab ");
}

TEST_F(ExecLogViewTest, WrapIsKeptUpAsLinesArriveAndRedoneForANewWidth) {
  std::string log;
  for (int i = 0; i < 50; ++i) {
    log += "line " + std::to_string(i) + "\r\n";
    if (i % 10 == 3) log += std::string(250, 'a' + i % 26) + " tail\r\n";
  }
  view_->SetLogText(log);
  std::vector<std::string> whole = Rows(*view_);
  EXPECT_GT(whole.size(), view_->buffer().LineCount());
  // The same bytes appended in small pieces, lines cut anywhere, give the same display lines.
  view_->ClearLog();
  for (size_t pos = 0; pos < log.size(); pos += 7) {
    view_->AppendBytes(log.substr(pos, 7));
    if (pos % 91 == 0) view_->DisplayLineCount();  // laid out part way
  }
  EXPECT_EQ(Rows(*view_), whole);
  // Short lines alone take no more display lines than buffer lines.
  view_->SetLogText("a\r\nb c\r\n\td");
  EXPECT_EQ(view_->DisplayLineCount(), 3u);

  // Narrower: more display lines, and the text at the top stays at the top.
  view_->SetLogText(log);
  Settle();
  size_t d = view_->DisplayLineOfOffset(view_->buffer().LineStart(30));
  view_->verticalScrollBar()->setValue(static_cast<int>(d));
  view_->resize(250, 200);
  Settle();
  EXPECT_LT(view_->WrapWidth(), 250);
  std::vector<std::string> narrow = Rows(*view_);
  EXPECT_GT(narrow.size(), whole.size());
  EXPECT_EQ(view_->DisplayLineStart(view_->FirstVisibleLine()), view_->buffer().LineStart(30));
  view_->resize(400, 200);
  Settle();
  EXPECT_EQ(Rows(*view_), whole);
  EXPECT_EQ(view_->horizontalScrollBar()->maximum(), 0);  // wrapped: nothing to the side
}

TEST_F(ExecLogViewTest, CaretAndKeysGoByDisplayLines) {
  std::string long_line;
  for (int i = 0; long_line.size() < 300; ++i) long_line += "w" + std::to_string(i) + " ";
  view_->SetLogText("top\r\n" + long_line + "\r\nbottom\r\n\x01\x02\xC3\t\ttab");
  ASSERT_GE(view_->DisplayLineCount(), 6u);
  const size_t second = view_->DisplayLineStart(2);   // second display line of the long line
  EXPECT_EQ(view_->DisplayLineOfOffset(second), 2u);  // a break belongs to the line it starts
  EXPECT_EQ(view_->DisplayLineOfOffset(second - 1), 1u);
  view_->SetCaretOffset(second + 2);
  EXPECT_EQ(view_->CaretLine(), 2);
  Key(Qt::Key_Home);
  EXPECT_EQ(view_->CaretOffset(), second);
  Key(Qt::Key_End);
  EXPECT_EQ(view_->CaretLine(), 2);  // stays on the display line
  EXPECT_LT(view_->CaretOffset(), view_->DisplayLineStart(3));
  Key(Qt::Key_Up);
  EXPECT_EQ(view_->CaretLine(), 1);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(view_->CaretLine(), 3);
  view_->Select(view_->DisplayLineStart(3) + 1, second + 1);  // selected backwards
  EXPECT_EQ(view_->CaretLine(), 2);
  view_->SetCaretToLineStart(99);
  EXPECT_EQ(view_->CaretOffset(), view_->DisplayLineStart(view_->DisplayLineCount() - 1));

  // A click on the second display line lands there; a double click selects a word of it.
  QPoint at = view_->PointOfOffset(second + 1) + QPoint(1, view_->LineHeight() / 2);
  Mouse(QEvent::MouseButtonPress, at);
  Mouse(QEvent::MouseButtonRelease, at);
  EXPECT_EQ(view_->CaretOffset(), second + 1);
  Mouse(QEvent::MouseButtonDblClick, at);
  EXPECT_EQ(view_->CaretLine(), 2);

  // Painting wrapped, odd and selected lines; the copy keeps the bytes, no soft breaks.
  view_->SelectAll();
  view_->setFocus();
  EXPECT_FALSE(view_->grab().toImage().isNull());
  EXPECT_EQ(view_->SelectedBytes(), view_->buffer().Text());
  EXPECT_NE(view_->SelectedBytes().find(long_line + "\r\n"), std::string::npos);
}

// What the painted log shows, read back from its pixels.
class ExecLogPaintTest : public ExecLogViewTest {
 protected:
  QImage Grab() { return view_->viewport()->grab().toImage(); }
  /// The cells of display line d from byte column a to b.
  QRect Cells(size_t d, size_t a, size_t b) {
    size_t start = view_->DisplayLineStart(d);
    QPoint pa = view_->PointOfOffset(start + a), pb = view_->PointOfOffset(start + b);
    return QRect(pa.x(), pa.y(), pb.x() - pa.x(), view_->LineHeight());
  }
  /// How many pixels of r satisfy pred.
  template <class Pred>
  static int Count(const QImage& img, QRect r, Pred pred) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += pred(img.pixelColor(x, y)) ? 1 : 0;
    return n;
  }
  static bool Reddish(QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }
  static bool Yellowish(QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() < 90; }
  static bool Greenish(QColor c) { return c.green() > 120 && c.red() < 90; }
  static bool Grey(QColor c) {
    return c.red() > 40 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8;
  }
  static bool Coloured(QColor c) {
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 30;
  }
};

TEST_F(ExecLogPaintTest, TheBuildsColoursAndTheKindsOfDiagnosticsShow) {
  TextStyle green, red_bg;
  green.fg = kPaletteColor | 2;
  red_bg.bg = kPaletteColor | 1;
  // 0 a build-coloured error: only its "x.c" is green, the rest stays silver
  // 1 an uncoloured warning: yellow; 2 an uncoloured error: red
  // 3 a plain line: silver; 4 a red background behind "BG"
  const std::string text =
      "x.c:1: error: built\r\n"
      "y.c:2: warning: plain\r\n"
      "z.c:3: error: plain\r\n"
      "gcc -c z.c\r\n"
      "on BG here\r\n";
  const size_t l4 = text.find("on BG");
  const StyleRun runs[] = {{0, 3, green}, {l4 + 3, l4 + 5, red_bg}};
  view_->ClearLog();
  view_->AppendOutput(LogBatch{text, runs, {}});
  view_->SetCaretOffset(text.size());
  Settle();
  const QImage img = Grab();
  EXPECT_GT(Count(img, Cells(0, 0, 3), Greenish), 5);
  EXPECT_EQ(Count(img, Cells(0, 3, 19), Coloured), 0);  // the build coloured this line itself
  EXPECT_GT(Count(img, Cells(0, 3, 19), Grey), 5);
  EXPECT_GT(Count(img, Cells(1, 0, 21), Yellowish), 20);
  EXPECT_GT(Count(img, Cells(2, 0, 19), Reddish), 20);
  EXPECT_EQ(Count(img, Cells(3, 0, 10), Coloured), 0);
  EXPECT_GT(Count(img, Cells(3, 0, 10), Grey), 20);
  const QColor red(ColorRgb(kPaletteColor | 1, 0));
  auto is_red = [&](QColor c) { return c == red; };
  const QRect bg = Cells(4, 3, 5);
  EXPECT_GT(Count(img, bg, is_red), bg.width() * bg.height() / 3);
  EXPECT_EQ(Count(img, Cells(4, 0, 3), is_red), 0);
  EXPECT_EQ(Count(img, Cells(4, 5, 10), is_red), 0);
}

TEST_F(ExecLogPaintTest, ThePiecesOfACutLineTakeTheKindOfTheWholeLine) {
  const std::string head = "src/" + std::string(67, 'p') + "/unit.c:1";  // cut inside the number
  ASSERT_EQ(head.size(), 80u);
  const std::string text = head + "\r\n05:26: error: no\r\n";
  const size_t cuts[] = {0};
  view_->resize(1200, 200);
  view_->ClearLog();
  view_->AppendOutput(LogBatch{text, {}, cuts});
  Settle();
  const QImage img = Grab();
  EXPECT_GT(Count(img, Cells(0, 0, 80), Reddish), 20);
  EXPECT_GT(Count(img, Cells(1, 0, 17), Reddish), 20);
}

TEST_F(ExecLogPaintTest, TheCaretLineIsMarkedAcrossTheWidthAndTheCaretIsABlock) {
  view_->SetLogText("first\r\nsecond line\r\nthird\r\n");
  QApplication::setActiveWindow(view_.get());
  view_->setFocus();
  view_->SetCaretOffset(view_->DisplayLineStart(1) + 2);  // on the "c" of "second"
  Settle();
  ASSERT_TRUE(view_->hasFocus());
  const QImage img = Grab();
  const int h = view_->LineHeight();
  const int right = view_->viewport()->width() - 2;
  EXPECT_EQ(img.pixelColor(right, h + h / 2), ExecLogView::kCaretLineColor);
  EXPECT_EQ(img.pixelColor(right, h / 2), ExecLogView::kBackgroundColor);
  EXPECT_EQ(img.pixelColor(right, 2 * h + h / 2), ExecLogView::kBackgroundColor);
  // The block covers the cell of the character at the caret: silver, with the glyph dark.
  const QRect cell = Cells(1, 2, 3);
  ASSERT_GE(cell.width(), 4);
  const int silver = Count(img, cell, [](QColor c) { return c == ExecLogView::kTextColor; });
  EXPECT_GT(silver, cell.width() * cell.height() / 3);
  EXPECT_GT(Count(img, cell, [](QColor c) { return c.red() < 100; }), 3);
  // Without the focus no caret shows; the line stays marked.
  view_->clearFocus();
  Settle();
  const QImage unfocused = Grab();
  EXPECT_EQ(Count(unfocused, cell, [](QColor c) { return c == ExecLogView::kTextColor; }), 0);
  EXPECT_EQ(unfocused.pixelColor(right, h + h / 2), ExecLogView::kCaretLineColor);
}

// Bold from the build's colours is the font's bold at the places of the plain characters, not
// the plain glyphs struck twice a pixel apart (which smears small letters into each other).
TEST_F(ExecLogPaintTest, BoldIsTheFontsOwnBoldInTheCellsOfThePlainText) {
  TextStyle bold;
  bold.bold = true;
  for (const std::string word : {"src/main.c:12:5:", "\xE3\x80\x8Cmain.c\xE3\x80\x8D"}) {
    if (word[0] != 's' && CodePage::Current().kind() != CodePageKind::Utf8) continue;
    SCOPED_TRACE(word);
    const std::string text = word + " warning\r\n";
    const StyleRun runs[] = {{0, word.size(), bold}};
    view_->ClearLog();
    view_->AppendOutput(LogBatch{text, runs, {}});
    Settle();
    const QImage img = Grab().convertToFormat(QImage::Format_RGB32);
    // The reference: every character of the word drawn alone in the bold font, where the plain
    // character stands.
    QImage ref(img.size(), QImage::Format_RGB32);
    ref.fill(ExecLogView::kBackgroundColor);
    {
      QPainter p(&ref);
      QFont font = view_->font();
      font.setBold(true);
      p.setFont(font);
      p.setPen(ExecLogView::kTextColor);
      const QFontMetrics fm(view_->font());
      const CodePage& cp = CodePage::Current();
      for (size_t at = 0; at < word.size();) {
        const size_t len = std::max<size_t>(1, cp.CharLength(word, at));
        const QPoint pt = view_->PointOfOffset(at);
        p.drawText(QPoint(pt.x(), pt.y() + fm.ascent()),
                   QString::fromUtf8(cp.ToUtf8(word.substr(at, len))));
        at += len;
      }
    }
    const QRect cells = Cells(0, 0, word.size()).adjusted(0, 0, 2, 0);
    int differ = 0, ink = 0;
    for (int y = cells.top(); y <= cells.bottom(); ++y) {
      for (int x = cells.left(); x <= cells.right(); ++x) {
        const QColor a = img.pixelColor(x, y), b = ref.pixelColor(x, y);
        ink += b.red() > 60 ? 1 : 0;
        differ += std::abs(a.red() - b.red()) > 60 ? 1 : 0;
      }
    }
    EXPECT_GT(ink, 20);
    EXPECT_LT(differ, ink / 10) << "of " << ink << " pixels of ink";
  }
}

}  // namespace
}  // namespace mrv
