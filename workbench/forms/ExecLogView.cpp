/*
 * Shows a scrollable log held as raw code-page bytes and turns keys, mouse and appended output
 * into caret, selection and scroll changes. Positions are byte offsets into buffer_; anchor_ and
 * caret_ are the two ends of the selection, and caret moves are snapped to character starts.
 * Appends only request work through ScheduleUpdate; FlushPending later measures the new lines,
 * follows the caret if asked and repaints. DisplayText turns bytes into shown text for both
 * TextWidth and paintEvent, so hit testing, caret and selection bands line up with what is drawn.
 */
#include "forms/ExecLogView.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "core/codepage.h"

namespace mrv {

namespace {

constexpr int kTabStop = 8;
// Also stands in for the elapsed time before the first flush, so that one is not held back.
constexpr qint64 kMinRepaintMs = 15;
constexpr int kLeftMargin = 2;
const QColor kBackground(0, 0, 0);
const QColor kText(0xC0, 0xC0, 0xC0);  // silver

// The families are tried in order, so the system's fixed font serves where IPAGothic is not
// installed.
QFont LogFont() {
  QFont font;
  font.setFamilies({QStringLiteral("IPAGothic"),
                    QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(12);
  return font;
}

// Zero and bytes from 0x80 up do not count, so the lead byte of a multibyte character cannot end a
// word.
bool IsSeparator(unsigned char b) { return b >= 1 && b <= 32; }

}  // namespace

ExecLogView::ExecLogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("ExecLog"));
  setFont(LogFont());
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Base, kBackground);
  pal.setColor(QPalette::Window, kBackground);
  pal.setColor(QPalette::Text, kText);
  viewport()->setPalette(pal);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  // Taken after setFont, because every width is measured with these metrics and has to match the
  // font paintEvent draws with.
  metrics_ = QFontMetrics(font());
  const QFontMetrics& fm = metrics_;
  flush_timer_.setSingleShot(true);
  connect(&flush_timer_, &QTimer::timeout, this, [this] { FlushPending(); });
  // At least 1, because VisibleLineCount and OffsetAt divide by it.
  line_height_ = std::max(1, fm.lineSpacing());
  char_width_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
  ascent_ = fm.ascent();
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(char_width_);
  // The design-time text, in the current code page.
  SetLogText(CodePage::Current().FromUtf8("実行結果"));
}

ExecLogView::~ExecLogView() = default;

// Brings caret and anchor back inside a buffer whose content has changed. They are clamped to the
// size first, then snapped, so the line lookup in SnapToCharStart gets an offset within the text.
void ExecLogView::Changed() {
  caret_ = SnapToCharStart(std::min(caret_, buffer_.ByteSize()));
  anchor_ = SnapToCharStart(std::min(anchor_, buffer_.ByteSize()));
  if (measured_lines_ > buffer_.LineCount()) {
    measured_lines_ = 0;
    max_line_bytes_ = 0;
  }
  ScheduleUpdate(false);
}

void ExecLogView::AppendBytes(std::string_view bytes) {
  buffer_.Append(bytes);
  // Appending drops any selection; the caret goes to the end so that the flush has a place to
  // scroll to.
  caret_ = anchor_ = buffer_.ByteSize();
  ScheduleUpdate(true);
}

// Replaces the whole text and forgets all measured widths, as they belong to the old lines. A
// scroll still pending from an earlier append follows the caret, which is now at 0, so the view
// stays at the top.
void ExecLogView::SetLogText(std::string_view bytes) {
  buffer_.SetText(bytes);
  caret_ = anchor_ = 0;
  measured_lines_ = 0;
  max_line_bytes_ = 0;
  max_painted_width_ = 0;
  UpdateScrollRanges();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  ScheduleUpdate(false);
}

void ExecLogView::ClearLog() { SetLogText({}); }

// Appends at the end of the log wherever the caret is, and adds a line end even if the text
// already has one: "b\n" becomes "b\r\n\r\n".
void ExecLogView::PasteText(std::string_view bytes) {
  // Line ends made CR LF, so the log (and the viewer's file) keeps one line-end form.
  std::string text;
  text.reserve(bytes.size() + 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      // Steps over the LF of a CR LF pair, which would otherwise give a second line end.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      text += "\r\n";
    } else if (c == '\n') {
      text += "\r\n";
    } else {
      text += c;
    }
  }
  text += "\r\n";
  AppendBytes(text);
}

// Returns the start of the character that holds offset. It walks from the start of the line,
// because a trail byte can look like an ASCII character and cannot be judged alone: with 83 5C as
// one CP932 character, offset 1 gives 0.
size_t ExecLogView::SnapToCharStart(size_t offset) const {
  size_t line = buffer_.LineOfOffset(offset);
  size_t start = buffer_.LineStart(line);
  std::string_view text = buffer_.Line(line);
  const CodePage& cp = CodePage::Current();
  size_t pos = 0;
  while (start + pos < offset && pos < text.size()) {
    // At least one byte per step, so a length of 0 cannot stall the loop.
    size_t next = pos + std::max<size_t>(1, cp.CharLength(text, pos));
    if (start + next > offset) break;
    pos = next;
  }
  if (start + pos < offset && pos >= text.size()) {
    // Inside the line end: the end of the line's text, unless offset is past the line end.
    size_t next_start =
        line + 1 < buffer_.LineCount() ? buffer_.LineStart(line + 1) : buffer_.ByteSize();
    // For "ab\r\n" at the start of the buffer, offset 3 lies between CR and LF and gives 2, the
    // end of the text.
    return offset >= next_start ? offset : start + text.size();
  }
  return start + pos;
}

size_t ExecLogView::PrevCharStart(size_t offset) const {
  // With 0 handled here, an offset at a line start below has a line before it, so line - 1 cannot
  // wrap.
  if (offset == 0) return 0;
  size_t line = buffer_.LineOfOffset(offset);
  size_t start = buffer_.LineStart(line);
  if (offset == start) {
    // To the end of the previous line's text.
    return buffer_.LineStart(line - 1) + buffer_.Line(line - 1).size();
  }
  // The byte before offset belongs to the previous character, and snapping goes back to where that
  // one starts.
  return SnapToCharStart(offset - 1);
}

// Steps over a whole character, or over a whole line end in one go. At the end of the last line
// the offset stays as it is.
size_t ExecLogView::NextCharStart(size_t offset) const {
  size_t line = buffer_.LineOfOffset(offset);
  size_t start = buffer_.LineStart(line);
  std::string_view text = buffer_.Line(line);
  size_t col = offset - start;
  if (col >= text.size()) {
    return line + 1 < buffer_.LineCount() ? buffer_.LineStart(line + 1) : offset;
  }
  return start + col + std::max<size_t>(1, CodePage::Current().CharLength(text, col));
}

// With extend the anchor stays behind and the text between it and the caret is selected; without
// it the selection collapses. Scrolling is left to the caller.
void ExecLogView::SetCaretOffset(size_t offset, bool extend) {
  caret_ = SnapToCharStart(std::min(offset, buffer_.ByteSize()));
  if (!extend) anchor_ = caret_;
  viewport()->update();
}

int ExecLogView::CaretLine() const {
  return static_cast<int>(buffer_.LineOfOffset(SelectionStart()));
}

void ExecLogView::SetCaretToLineStart(size_t line) {
  // Needs a buffer that counts at least one line even when empty, as LineCount() - 1 is unsigned.
  line = std::min(line, buffer_.LineCount() - 1);
  SetCaretOffset(buffer_.LineStart(line));
}

// begin may lie after end, which makes a backward selection with the caret at its front.
void ExecLogView::Select(size_t begin, size_t end) {
  anchor_ = SnapToCharStart(std::min(begin, buffer_.ByteSize()));
  caret_ = SnapToCharStart(std::min(end, buffer_.ByteSize()));
  viewport()->update();
}

void ExecLogView::SelectAll() { Select(0, buffer_.ByteSize()); }

std::string ExecLogView::SelectedBytes() const {
  return buffer_.Text().substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

// Gives the text as it is shown, so tabs arrive as spaces and undecodable bytes as the converter
// renders them. SelectedBytes has the raw form.
QString ExecLogView::ClipboardText() const {
  QString text = DisplayText(SelectedBytes());
  // The pair is replaced first; doing lone CRs first would turn each CR LF into two newlines.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

void ExecLogView::Copy() {
  if (!HasSelection()) return;
  QApplication::clipboard()->setText(ClipboardText());
}

// The vertical scroll bar counts lines, while the horizontal one counts pixels.
size_t ExecLogView::FirstVisibleLine() const {
  return static_cast<size_t>(std::max(0, verticalScrollBar()->value()));
}

// Counts whole rows only, and at least 1 so that paging still moves in a very low window.
// paintEvent adds the partly visible row.
size_t ExecLogView::VisibleLineCount() const {
  return static_cast<size_t>(std::max(1, viewport()->height() / line_height_));
}

// Decodes bytes and expands tabs. Tab stops are counted from the first byte passed in, so callers
// that need positions must pass a line from its start, not a piece of its middle.
QString ExecLogView::DisplayText(std::string_view bytes) const {
  const CodePage& cp = CodePage::Current();
  // ASCII is itself in UTF-8 and CP932; skipping the converter keeps a flood of compiler
  // output cheap to paint.
  bool ascii =
      cp.kind() != CodePageKind::SingleByte && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        // A tab fails the test so that it reaches the expansion below.
        return static_cast<unsigned char>(c) < 0x80 && c != '\t';
      });
  if (ascii) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString text = QString::fromUtf8(cp.ToUtf8(bytes));
  if (!text.contains(QLatin1Char('\t'))) return text;
  QString out;
  out.reserve(text.size() + kTabStop);
  for (QChar ch : text) {
    if (ch == QLatin1Char('\t')) {
      // Pads to the next multiple of kTabStop: after "ab" a tab adds 8 - 2 = 6 spaces, and at
      // column 8 it adds a full 8.
      out.append(QString(kTabStop - out.size() % kTabStop, QLatin1Char(' ')));
    } else {
      out.append(ch);
    }
  }
  return out;
}

int ExecLogView::TextWidth(std::string_view bytes) const {
  if (bytes.empty()) return 0;
  return metrics_.horizontalAdvance(DisplayText(bytes));
}

// Gives the top left of the character in viewport coordinates, which are negative or beyond the
// edge when it is scrolled out of view. An offset inside a line end maps to the end of the text.
QPoint ExecLogView::PointOfOffset(size_t offset) const {
  size_t line = buffer_.LineOfOffset(offset);
  std::string_view text = buffer_.Line(line);
  size_t col = std::min(offset - buffer_.LineStart(line), text.size());
  int x = kLeftMargin + TextWidth(text.substr(0, col)) - horizontalScrollBar()->value();
  long row = static_cast<long>(line) - static_cast<long>(FirstVisibleLine());
  return QPoint(x, static_cast<int>(row * line_height_));
}

size_t ExecLogView::OffsetAt(const QPoint& p) const {
  // Integer division would round a small negative y to row 0; -1 lets a drag above the top reach
  // the previous line and so scroll up.
  long row = p.y() < 0 ? -1 : p.y() / line_height_;
  long line = static_cast<long>(FirstVisibleLine()) + row;
  line = std::clamp<long>(line, 0, static_cast<long>(buffer_.LineCount()) - 1);
  size_t start = buffer_.LineStart(static_cast<size_t>(line));
  std::string_view text = buffer_.Line(static_cast<size_t>(line));
  int x = p.x() + horizontalScrollBar()->value() - kLeftMargin;
  if (x <= 0 || text.empty()) return start;
  const CodePage& cp = CodePage::Current();
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < text.size(); pos += std::max<size_t>(1, cp.CharLength(text, pos))) {
    starts.push_back(pos);
  }
  // The end of the text is a stop too, so a click to the right of the last character lands after
  // it.
  starts.push_back(text.size());
  // Widths grow with the prefix: find the last character start left of x, then pick the
  // nearer edge of that character.
  size_t lo = 0, hi = starts.size() - 1;
  // The middle is rounded up because lo = mid would otherwise never advance once hi is lo + 1.
  // Halving matters since each probe measures a whole prefix: 5000 one-byte characters take at
  // most 13 probes.
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    if (TextWidth(text.substr(0, starts[mid])) <= x)
      lo = mid;
    else
      hi = mid - 1;
  }
  if (lo + 1 < starts.size()) {
    int left = TextWidth(text.substr(0, starts[lo]));
    int right = TextWidth(text.substr(0, starts[lo + 1]));
    // With edges at 14 and 21, x = 18 is 4 from the left and 3 from the right and moves on; x = 17
    // stays.
    if (x - left > right - x) ++lo;
  }
  return start + starts[lo];
}

void ExecLogView::ScheduleUpdate(bool scroll_to_end) {
  // Merged before the early return, so an append keeps its scroll request even when a plain
  // repaint is already pending.
  scroll_to_end_pending_ = scroll_to_end_pending_ || scroll_to_end;
  if (update_pending_) return;
  update_pending_ = true;
  // At most one layout and repaint per event-loop turn, and under a flood of output not more
  // often than every kMinRepaintMs, so appending stays cheap and the window stays responsive.
  qint64 since = last_flush_.isValid() ? last_flush_.elapsed() : kMinRepaintMs;
  if (since >= kMinRepaintMs) {
    // Queued rather than called directly, so a loop of appends within one turn ends in a single
    // flush.
    QMetaObject::invokeMethod(
        this, [this] { FlushPending(); }, Qt::QueuedConnection);
  } else {
    // Waits for the rest of the interval: 5 ms after the last flush, the timer runs 10 ms.
    flush_timer_.start(static_cast<int>(kMinRepaintMs - since));
  }
}

void ExecLogView::FlushPending() {
  if (!update_pending_) return;
  // Cleared before the work, so that ScrollCaretIntoView does not measure again the ranges set
  // just above it.
  update_pending_ = false;
  flush_timer_.stop();
  last_flush_.start();
  UpdateScrollRanges();
  if (scroll_to_end_pending_) {
    scroll_to_end_pending_ = false;
    ScrollCaretIntoView();
  }
  viewport()->update();
}

void ExecLogView::UpdateScrollRanges() {
  // Only lines added since the last measure (and the last one, which may have grown).
  size_t from = measured_lines_ > 0 ? measured_lines_ - 1 : 0;
  // With 10 lines measured and 12 now present, this starts at index 9.
  for (size_t i = from; i < buffer_.LineCount(); ++i) {
    max_line_bytes_ = std::max(max_line_bytes_, buffer_.Line(i).size());
  }
  measured_lines_ = buffer_.LineCount();
  size_t visible = VisibleLineCount();
  size_t lines = buffer_.LineCount();
  // The top line at which the last line sits in the bottom row: 501 lines with 13 visible give
  // 488. The comparison keeps the unsigned subtraction from wrapping.
  int vmax = lines > visible ? static_cast<int>(std::min<size_t>(lines - visible, INT32_MAX)) : 0;
  verticalScrollBar()->setRange(0, vmax);
  verticalScrollBar()->setPageStep(static_cast<int>(visible));
  // Estimated as one cell per byte, which is cheap but too small for lines with tabs;
  // max_painted_width_ corrects that with real widths. The cap keeps the product within int: at 6
  // pixels a cell it is 100663296.
  long width =
      std::max<long>(static_cast<long>(std::min<size_t>(max_line_bytes_, 1 << 24)) * char_width_,
                     max_painted_width_) +
      kLeftMargin + char_width_;
  int hmax = static_cast<int>(std::max<long>(0, width - viewport()->width()));
  horizontalScrollBar()->setRange(0, hmax);
  horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
}

void ExecLogView::ScrollCaretIntoView() {
  if (update_pending_) {
    // Ranges first, so the scroll positions below are not clamped to stale ranges.
    UpdateScrollRanges();
  }
  size_t line = CaretLineNo();
  size_t first = FirstVisibleLine();
  size_t visible = VisibleLineCount();
  if (line < first) {
    verticalScrollBar()->setValue(static_cast<int>(line));
  } else if (line >= first + visible) {
    verticalScrollBar()->setValue(static_cast<int>(line - visible + 1));
  }
  std::string_view text = buffer_.Line(line);
  int x = kLeftMargin + TextWidth(text.substr(0, std::min(CaretColumn(), text.size())));
  int h = horizontalScrollBar()->value();
  int w = viewport()->width();
  if (x < h) {
    horizontalScrollBar()->setValue(std::max(0, x - w / 4));
  } else if (x > h + w - char_width_) {
    // The range may still be too short for this line, and setValue would clamp to it, so the
    // measured x is recorded and the range widened first.
    if (x + char_width_ > horizontalScrollBar()->maximum() + w) {
      max_painted_width_ = std::max(max_painted_width_, x);
      UpdateScrollRanges();
    }
    // Leaves a quarter of the width free to the right: x = 900 in a 400 pixel viewport scrolls to
    // 600 and shows the caret at 300.
    horizontalScrollBar()->setValue(x - w + w / 4);
  }
  viewport()->update();
}

void ExecLogView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QPalette& pal = palette();
  int hscroll = horizontalScrollBar()->value();
  size_t first = FirstVisibleLine();
  size_t rows = VisibleLineCount() + 1;
  size_t sel_begin = SelectionStart(), sel_end = SelectionEnd();
  int widest = max_painted_width_;
  for (size_t row = 0; row < rows && first + row < buffer_.LineCount(); ++row) {
    size_t line = first + row;
    std::string_view text = buffer_.Line(line);
    size_t start = buffer_.LineStart(line);
    int y = static_cast<int>(row) * line_height_;
    int x0 = kLeftMargin - hscroll;
    QString shown = DisplayText(text);
    painter.setPen(kText);
    painter.drawText(QPoint(x0, y + ascent_), shown);
    if (sel_begin != sel_end) {
      size_t line_end = start + text.size();
      // The selection covers [a, b) of this line; a selected line end shows as one cell.
      if (sel_begin <= line_end && sel_end > start) {
        size_t a = std::max(sel_begin, start) - start;
        size_t b = std::min(sel_end, line_end) - start;
        int xa = x0 + TextWidth(text.substr(0, a));
        int xb = x0 + TextWidth(text.substr(0, b));
        if (sel_end > line_end) xb += char_width_;
        QRect band(xa, y, xb - xa, line_height_);
        painter.fillRect(band, pal.highlight());
        painter.save();
        // The whole line is drawn again under a clip, so selected glyphs keep the exact position
        // of the plain ones, even where the band cuts through one.
        painter.setClipRect(band);
        painter.setPen(pal.highlightedText().color());
        painter.drawText(QPoint(x0, y + ascent_), shown);
        painter.restore();
      }
    }
    widest = std::max(widest, metrics_.horizontalAdvance(shown));
  }
  if (hasFocus()) {
    QPoint c = PointOfOffset(caret_);
    painter.fillRect(QRect(c.x(), c.y(), 1, line_height_), kText);
  }
  // Asks for another pass only when the width has grown, so painting and scheduling do not keep
  // triggering each other.
  if (widest > max_painted_width_) {
    // A line wider than its byte count suggested: widen the scroll range after this paint.
    max_painted_width_ = widest;
    ScheduleUpdate(false);
  }
}

void ExecLogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
}

// Moves by delta lines, clamped to the text. When the caret is already on the first or last line,
// it goes to the very start or end instead.
void ExecLogView::MoveCaretByLines(long delta, bool extend) {
  long line = static_cast<long>(CaretLineNo());
  long target = std::clamp<long>(line + delta, 0, static_cast<long>(buffer_.LineCount()) - 1);
  if (target == line) {
    if (delta < 0) SetCaretOffset(buffer_.LineStart(0), extend);
    if (delta > 0) SetCaretOffset(buffer_.ByteSize(), extend);
    return;
  }
  // Keep the horizontal position: the character nearest the caret's x on the target line.
  QPoint p = PointOfOffset(caret_);
  long row = target - static_cast<long>(FirstVisibleLine());
  SetCaretOffset(OffsetAt(QPoint(p.x(), static_cast<int>(row * line_height_))), extend);
  if (buffer_.LineOfOffset(caret_) != static_cast<size_t>(target)) {
    // The target row is outside the viewport: OffsetAt clamped it.
    SetCaretOffset(buffer_.LineStart(static_cast<size_t>(target)), extend);
  }
}

void ExecLogView::keyPressEvent(QKeyEvent* event) {
  // The hook sees each key first and, by returning true, keeps it from the view.
  if (key_hook_ && key_hook_(*event)) {
    event->accept();
    return;
  }
  bool extend = event->modifiers() & Qt::ShiftModifier;
  bool ctrl = event->modifiers() & Qt::ControlModifier;
  size_t line = CaretLineNo();
  switch (event->key()) {
    case Qt::Key_Left:
      SetCaretOffset(PrevCharStart(caret_), extend);
      break;
    case Qt::Key_Right:
      SetCaretOffset(NextCharStart(caret_), extend);
      break;
    case Qt::Key_Up:
      MoveCaretByLines(-1, extend);
      break;
    case Qt::Key_Down:
      MoveCaretByLines(1, extend);
      break;
    case Qt::Key_PageUp:
      MoveCaretByLines(-static_cast<long>(VisibleLineCount()), extend);
      break;
    case Qt::Key_PageDown:
      MoveCaretByLines(static_cast<long>(VisibleLineCount()), extend);
      break;
    case Qt::Key_Home:
      SetCaretOffset(ctrl ? 0 : buffer_.LineStart(line), extend);
      break;
    case Qt::Key_End:
      SetCaretOffset(
          ctrl ? buffer_.ByteSize() : buffer_.LineStart(line) + buffer_.Line(line).size(), extend);
      break;
    default:
      // These commands return without ScrollCaretIntoView, so selecting everything does not jump
      // to the end of the log.
      if (event->matches(QKeySequence::Copy) || (ctrl && event->key() == Qt::Key_Insert)) {
        Copy();
      } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
      } else {
        // An ignored key goes on to the parent widget.
        event->ignore();
        return;
      }
      event->accept();
      return;
  }
  ScrollCaretIntoView();
  event->accept();
}

void ExecLogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  SetCaretOffset(OffsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
  dragging_ = true;
  event->accept();
}

void ExecLogView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // Extends from the anchor set by the press; the scroll that follows lets a drag past the edge go
  // on selecting.
  SetCaretOffset(OffsetAt(event->position().toPoint()), true);
  ScrollCaretIntoView();
  event->accept();
}

void ExecLogView::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && HasSelection() && QApplication::clipboard()->supportsSelection()) {
    // As X11 text widgets do: a mouse selection is offered for the middle-button paste.
    QApplication::clipboard()->setText(ClipboardText(), QClipboard::Selection);
  }
  dragging_ = false;
  event->accept();
}

void ExecLogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("コピー(&C)"), this, [this] { Copy(); });
  copy->setEnabled(HasSelection());
  menu.addSeparator();
  menu.addAction(QStringLiteral("すべて選択(&A)"), this, [this] { SelectAll(); });
  // exec runs its own event loop, so output may arrive and drop the selection while the menu is
  // open; Copy checks for one again.
  menu.exec(event->globalPos());
}

void ExecLogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // As an edit box does: the clicked word is selected, then the double-click is reported.
  size_t at = OffsetAt(event->position().toPoint());
  size_t line = buffer_.LineOfOffset(at);
  size_t start = buffer_.LineStart(line);
  std::string_view text = buffer_.Line(line);
  size_t col = at - start;
  size_t begin = col, end = col;
  const CodePage& cp = CodePage::Current();
  // On a separator or past the text, begin and end stay equal and nothing is selected.
  if (col < text.size() && !IsSeparator(static_cast<unsigned char>(text[col]))) {
    size_t pos = 0;
    begin = 0;
    while (pos < text.size()) {
      size_t len = std::max<size_t>(1, cp.CharLength(text, pos));
      bool sep = len == 1 && IsSeparator(static_cast<unsigned char>(text[pos]));
      if (sep) {
        if (pos >= col) break;
        // Each separator before the click moves the start of the word past it; the first one at or
        // after the click ends it. In "main.c(27): error", column 7 gives 0 to 11.
        begin = pos + 1;
      }
      pos += len;
    }
    end = pos;
  }
  Select(start + begin, start + end);
  dragging_ = false;
  event->accept();
  // Emitted last, so a handler finds the word selected and CaretLine on the clicked line.
  emit doubleClicked();
}

void ExecLogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The caret is drawn only with focus, so gaining or losing it needs a repaint.
  viewport()->update();
}

void ExecLogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

}  // namespace mrv
