#include "widgets/ExecLogView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/codepage.h"
#include "core/control_sequences.h"
#include "core/log_text.h"

namespace mrv {

namespace {

constexpr int kTabStop = 8;
constexpr qint64 kMinRepaintMs = 15;
// Under a flood the vertical bar changes at every repaint; the style paints it, and the frame
// under it, at a cost far above the text's, so it follows at most this often.
constexpr qint64 kScrollBarMs = 200;
constexpr int kLeftMargin = 2;
constexpr int kCaretWidth = 1;
constexpr uint32_t kBackgroundRgb = 0x000000;
constexpr uint32_t kTextRgb = 0xC0C0C0;  // silver
const QColor kBackground(kBackgroundRgb);
const QColor kText(kTextRgb);
// An output line longer than this is classified by its start.
constexpr size_t kClassifiedBytes = 4096;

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

bool IsSeparator(unsigned char b) { return b >= 1 && b <= 32; }

// Only characters 0x20-0x7E, eight bytes at a time.
bool IsPrintableAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    // A byte below 0x20, or 0x7F and above: the high bit of v, of v - 0x20 (underflow) or of
    // v + 1 (0x7F becomes 0x80).
    if ((v | (v - 0x20 * kOnes) | (v + kOnes)) & kHigh) {
      for (int i = 0; i < 8; ++i)
        if (static_cast<unsigned char>(p[i]) < 0x20 || static_cast<unsigned char>(p[i]) > 0x7E)
          return false;
    }
  }
  for (; n > 0; ++p, --n)
    if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) > 0x7E)
      return false;
  return true;
}
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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
  metrics_ = QFontMetrics(font());
  const QFontMetrics& fm = metrics_;
  flush_timer_.setSingleShot(true);
  connect(&flush_timer_, &QTimer::timeout, this, [this] { FlushPending(); });
  bar_timer_.setSingleShot(true);
  connect(&bar_timer_, &QTimer::timeout, this, [this] { ReleaseScrollBar(); });
  line_height_ = std::max(1, fm.lineSpacing());
  char_width_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
  ascent_ = fm.ascent();
  QFontMetricsF fmf(font());
  for (int c = 0; c < 128; ++c) {
    ascii_advance_[c] = fmf.horizontalAdvance(QString(QChar(c)));
    if (c >= 32 && c < 127) ascii_max_advance_ = std::max(ascii_max_advance_, ascii_advance_[c]);
  }
  // Bold is the font's own bold (made by the font engine where the family has none), drawn
  // at the places of the plain characters, so columns stay aligned.
  bold_font_ = font();
  bold_font_.setBold(true);
  raw_font_ = QRawFont::fromFont(font());
  bold_raw_font_ = QRawFont::fromFont(bold_font_);
  glyphs_ok_ = raw_font_.isValid() && bold_raw_font_.isValid();
  QString printable;
  for (int c = 0x20; c < 0x7F; ++c) printable += QChar(c);
  for (const QRawFont* raw : {&raw_font_, &bold_raw_font_}) {
    const QList<quint32> indexes =
        glyphs_ok_ ? raw->glyphIndexesForString(printable) : QList<quint32>();
    quint32* table = raw == &raw_font_ ? glyphs_ : bold_glyphs_;
    for (int c = 0x20; c < 0x7F && glyphs_ok_; ++c) {
      if (indexes.size() != printable.size() || (indexes[c - 0x20] == 0 && c != ' ')) {
        glyphs_ok_ = false;  // a character the font lacks: shaped text finds it a fallback
      } else {
        table[c] = indexes[c - 0x20];
      }
    }
  }
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(char_width_);
  // The design-time text, in the current code page.
  SetLogText(CodePage::Current().FromUtf8("実行結果"));
}

ExecLogView::~ExecLogView() = default;

const QColor ExecLogView::kBackgroundColor(kBackgroundRgb);
const QColor ExecLogView::kTextColor(kTextRgb);
const QColor ExecLogView::kCaretLineColor(0x30, 0x30, 0x30);
const QColor ExecLogView::kMatchColor(0x62, 0x4A, 0x10);

QColor ExecLogView::KindColor(LineKind kind) {
  switch (kind) {
    case LineKind::kError:
      return QColor(0xF1, 0x4C, 0x4C);
    case LineKind::kWarning:
      return QColor(0xE5, 0xE5, 0x10);
    case LineKind::kNote:
      return QColor(0x7F, 0xA7, 0xC7);
    case LineKind::kPlain:
      break;
  }
  return kText;
}

QColor ExecLogView::OutputLineColor(size_t first, size_t last) const {
  const size_t begin = buffer_.LineStart(first);
  const size_t end = buffer_.LineStart(last) + buffer_.Line(last).size();
  if (buffer_.HasStyles(begin, end)) return kText;  // the build coloured it
  if (first == last) return KindColor(ClassifyLogLine(buffer_.Line(first)));
  std::string joined;
  for (size_t i = first; i <= last && joined.size() < kClassifiedBytes; ++i)
    joined += buffer_.Line(i);
  return KindColor(ClassifyLogLine(joined));
}

void ExecLogView::Changed() {
  caret_ = SnapToCharStart(std::min(caret_, buffer_.ByteSize()));
  anchor_ = SnapToCharStart(std::min(anchor_, buffer_.ByteSize()));
  ResetWrap();
  ScheduleUpdate(false);
  // A buffer changed behind the view's back: when it lost lines, the reports start again.
  if (buffer_.LineCount() - 1 < reported_lines_) {
    reported_lines_ = 0;
    emit logReset();
  }
  ReportCompleteLines();
}

void ExecLogView::AppendOutput(const LogBatch& batch) {
  buffer_.Append(batch);
  caret_ = anchor_ = buffer_.ByteSize();
  ScheduleUpdate(true);
  ReportCompleteLines();
}

void ExecLogView::ReportCompleteLines() {
  // Every line but the last one is ended by a line end.
  const size_t complete = buffer_.LineCount() - 1;
  if (complete <= reported_lines_) return;
  const size_t first = reported_lines_;
  reported_lines_ = complete;
  emit linesAdded(first, complete);
}

void ExecLogView::SetMatchSource(MatchSource source) {
  match_source_ = std::move(source);
  viewport()->update();
}

void ExecLogView::SetLogText(std::string_view bytes) {
  buffer_.SetText(bytes);
  caret_ = anchor_ = 0;
  ResetWrap();
  scroll_anchor_.reset();
  UpdateScrollRanges();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  ScheduleUpdate(false);
  reported_lines_ = 0;
  emit logReset();
  ReportCompleteLines();
}

void ExecLogView::ClearLog() { SetLogText({}); }

void ExecLogView::PasteText(std::string_view bytes) {
  // Line ends made CR LF, so the log (and the viewer's file) keeps one line-end form.
  std::string text;
  text.reserve(bytes.size() + 4);
  if (!buffer_.Line(buffer_.LineCount() - 1).empty()) text += "\r\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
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

size_t ExecLogView::SnapToCharStart(size_t offset) const {
  size_t line = buffer_.LineOfOffset(offset);
  size_t start = buffer_.LineStart(line);
  std::string_view text = buffer_.Line(line);
  const CodePage& cp = CodePage::Current();
  size_t pos = 0;
  while (start + pos < offset && pos < text.size()) {
    size_t next = pos + std::max<size_t>(1, cp.CharLength(text, pos));
    if (start + next > offset) break;
    pos = next;
  }
  if (start + pos < offset && pos >= text.size()) {
    // Inside the line end: the end of the line's text, unless offset is past the line end.
    size_t next_start =
        line + 1 < buffer_.LineCount() ? buffer_.LineStart(line + 1) : buffer_.ByteSize();
    return offset >= next_start ? offset : start + text.size();
  }
  return start + pos;
}

size_t ExecLogView::PrevCharStart(size_t offset) const {
  if (offset == 0) return 0;
  size_t line = buffer_.LineOfOffset(offset);
  size_t start = buffer_.LineStart(line);
  if (offset == start) {
    // To the end of the previous line's text.
    return buffer_.LineStart(line - 1) + buffer_.Line(line - 1).size();
  }
  return SnapToCharStart(offset - 1);
}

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

void ExecLogView::SetCaretOffset(size_t offset, bool extend) {
  caret_ = SnapToCharStart(std::min(offset, buffer_.ByteSize()));
  if (!extend) anchor_ = caret_;
  viewport()->update();
}

int ExecLogView::CaretLine() const {
  return static_cast<int>(DisplayLineOfOffset(SelectionStart()));
}

void ExecLogView::SetCaretToLineStart(size_t line) { SetCaretOffset(DisplayLineStart(line)); }

// ---- Word wrap ----

void ExecLogView::ResetWrap() const {
  wrap_entries_.clear();
  breaks_.clear();
  wrapped_lines_ = 0;
  wrapped_revision_ = UINT64_MAX;
}

void ExecLogView::EnsureWrapped() const {
  const CodePage& cp = CodePage::Current();
  if (cp.name() != char_advance_code_page_) {
    // Character lengths and widths depend on the code page: measure and lay out afresh.
    char_advance_.clear();
    advance_table_.assign(kAdvanceTableSize, -1.0f);
    char_advance_code_page_ = cp.name();
    ResetWrap();
  }
  if (wrapped_to_ != wrap_width_) {
    ResetWrap();
    wrapped_to_ = wrap_width_;
  }
  if (wrapped_revision_ == buffer_.Revision()) return;
  size_t count = buffer_.LineCount();
  if (wrapped_lines_ > count) ResetWrap();
  wrapped_revision_ = buffer_.Revision();
  if (wrapped_to_ == kNoWrap) return;
  // The last line laid out may have grown since: lay it out again.
  size_t from = wrapped_lines_ > 0 ? wrapped_lines_ - 1 : 0;
  if (!wrap_entries_.empty() && wrap_entries_.back().line >= from) {
    breaks_.resize(wrap_entries_.back().first_break);
    wrap_entries_.pop_back();
  }
  for (size_t i = from; i < count; ++i) WrapLine(i);
  wrapped_lines_ = count;
}

double ExecLogView::CharAdvance(std::string_view ch) const {
  const CodePage& cp = CodePage::Current();
  // Characters of up to three bytes (every one of CP932 and of the single-byte code pages,
  // the whole BMP in UTF-8) are looked up in a table by their code; the rare rest by hash.
  auto b = [&](size_t i) { return static_cast<unsigned char>(ch[i]); };
  int index = -1;
  if (ch.size() == 1) {
    index = 0x10000 + b(0);
  } else if (ch.size() == 2 && cp.kind() == CodePageKind::Cp932) {
    index = b(0) << 8 | b(1);
  } else if (ch.size() == 2 && cp.kind() == CodePageKind::Utf8) {
    index = (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  } else if (ch.size() == 3 && cp.kind() == CodePageKind::Utf8) {
    index = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  }
  if (cp.kind() == CodePageKind::Utf8 && ch.size() > 1) {
    // Overlong forms and surrogates are not those codes: shown otherwise, measured apart.
    int low = ch.size() == 2 ? 0x80 : 0x800;
    if (index < low || (index >= 0xD800 && index < 0xE000)) index = -1;
  }
  auto measure = [&] {
    return QFontMetricsF(font()).horizontalAdvance(QString::fromUtf8(cp.ToUtf8(ch)));
  };
  if (index >= 0) {
    float& w = advance_table_[static_cast<size_t>(index)];
    if (w < 0) w = static_cast<float>(measure());
    return w;
  }
  uint64_t key = ch.size();
  for (size_t i = 0; i < ch.size() && i < 7; ++i) {
    key |= static_cast<uint64_t>(b(i)) << (8 * (i + 1));
  }
  auto it = char_advance_.find(key);
  if (it != char_advance_.end()) return it->second;
  double w = measure();
  char_advance_.emplace(key, w);
  return w;
}

void ExecLogView::WrapLine(size_t line) const {
  std::string_view text = buffer_.Line(line);
  const double width = wrap_width_;
  // Most lines are short ASCII: they fit without measuring character by character.
  if (static_cast<double>(text.size()) * ascii_max_advance_ <= width && IsPrintableAscii(text))
    return;
  const CodePage& cp = CodePage::Current();
  {
    // Most of the rest fit too: add up their widths before looking for breaks.
    double x = 0;
    int column = 0;
    for (size_t pos = 0; pos < text.size() && x <= width;) {
      unsigned char b = static_cast<unsigned char>(text[pos]);
      if (b == '\t') {
        int columns = kTabStop - column % kTabStop;
        x += columns * ascii_advance_[' '];
        column += columns;
        ++pos;
      } else if (b < 0x80) {
        x += ascii_advance_[b];
        ++column;
        ++pos;
      } else {
        size_t len = std::min(std::max<size_t>(1, cp.CharLength(text, pos)), text.size() - pos);
        x += CharAdvance(text.substr(pos, len));
        ++column;
        pos += len;
      }
    }
    if (x <= width) return;
  }
  const size_t start = buffer_.LineStart(line);
  const size_t first_break = breaks_.size();
  size_t seg = 0, pos = 0;
  size_t after_blank = 0;  // end of the last blank run in the segment, 0 when none
  double x = 0;
  int column = 0;  // columns since the segment start, for tab stops as painted
  while (pos < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[pos]);
    size_t len = b < 0x80 ? 1 : std::max<size_t>(1, cp.CharLength(text, pos));
    len = std::min(len, text.size() - pos);
    double w;
    int columns = 1;
    if (b == '\t') {
      columns = kTabStop - column % kTabStop;
      w = columns * ascii_advance_[' '];
    } else if (b < 0x80) {
      w = ascii_advance_[b];
    } else {
      w = CharAdvance(text.substr(pos, len));
    }
    if (x + w > width && pos > seg) {
      size_t brk;
      if (IsBlank(text[pos])) {
        // Blanks at the edge stay on this display line, past the edge.
        brk = pos;
        while (brk < text.size() && IsBlank(text[brk])) ++brk;
        if (brk == text.size()) break;
      } else if (after_blank > seg) {
        brk = after_blank;
      } else {
        brk = pos;
      }
      breaks_.push_back(start + brk);
      seg = pos = brk;
      after_blank = 0;
      x = 0;
      column = 0;
      continue;
    }
    x += w;
    column += columns;
    pos += len;
    if (IsBlank(static_cast<char>(b))) after_blank = pos;
  }
  if (breaks_.size() > first_break) wrap_entries_.push_back({line, first_break});
}

size_t ExecLogView::DisplayLineCount() const {
  EnsureWrapped();
  return buffer_.LineCount() + breaks_.size();
}

ExecLogView::Segment ExecLogView::SegmentOf(size_t d) const {
  EnsureWrapped();
  d = std::min(d, buffer_.LineCount() + breaks_.size() - 1);
  // The wrapped line at or before d, found by its first display line.
  auto it =
      std::upper_bound(wrap_entries_.begin(), wrap_entries_.end(), d,
                       [](size_t v, const WrapEntry& e) { return v < e.line + e.first_break; });
  Segment seg;
  if (it != wrap_entries_.begin()) {
    --it;
    size_t first_row = it->line + it->first_break;
    size_t end_break =
        std::next(it) != wrap_entries_.end() ? std::next(it)->first_break : breaks_.size();
    size_t parts = end_break - it->first_break + 1;
    if (d - first_row < parts) {
      size_t j = d - first_row;
      seg.line = it->line;
      seg.begin = j == 0 ? buffer_.LineStart(it->line) : breaks_[it->first_break + j - 1];
      seg.wrapped = j + 1 < parts;
      seg.end = seg.wrapped ? breaks_[it->first_break + j]
                            : buffer_.LineStart(it->line) + buffer_.Line(it->line).size();
      return seg;
    }
    seg.line = d - end_break;
  } else {
    seg.line = d;
  }
  seg.begin = buffer_.LineStart(seg.line);
  seg.end = seg.begin + buffer_.Line(seg.line).size();
  return seg;
}

size_t ExecLogView::DisplayLineStart(size_t d) const { return SegmentOf(d).begin; }

std::string_view ExecLogView::DisplayLine(size_t d) const {
  Segment seg = SegmentOf(d);
  size_t line_start = buffer_.LineStart(seg.line);
  return buffer_.Line(seg.line).substr(seg.begin - line_start, seg.end - seg.begin);
}

size_t ExecLogView::DisplayLineOfOffset(size_t pos) const {
  EnsureWrapped();
  size_t line = buffer_.LineOfOffset(pos);
  auto it = std::lower_bound(wrap_entries_.begin(), wrap_entries_.end(), line,
                             [](const WrapEntry& e, size_t v) { return e.line < v; });
  if (it == wrap_entries_.end()) return line + breaks_.size();
  if (it->line != line) return line + it->first_break;
  size_t end_break =
      std::next(it) != wrap_entries_.end() ? std::next(it)->first_break : breaks_.size();
  auto first = breaks_.begin() + static_cast<std::ptrdiff_t>(it->first_break);
  auto last = breaks_.begin() + static_cast<std::ptrdiff_t>(end_break);
  return line + it->first_break + static_cast<size_t>(std::upper_bound(first, last, pos) - first);
}

void ExecLogView::UpdateWrapWidth() {
  int width = shown_ ? std::max(1, viewport()->width() - kLeftMargin - kCaretWidth) : kNoWrap;
  if (width == wrap_width_) return;
  // Keep the text at the top in view across the new wrap (worked out with the old one).
  if (!scroll_anchor_ && !scroll_to_end_pending_ && verticalScrollBar()->value() > 0) {
    scroll_anchor_ = DisplayLineStart(FirstVisibleLine());
  }
  wrap_width_ = width;
  ScheduleUpdate(false);
}

void ExecLogView::Select(size_t begin, size_t end) {
  anchor_ = SnapToCharStart(std::min(begin, buffer_.ByteSize()));
  caret_ = SnapToCharStart(std::min(end, buffer_.ByteSize()));
  viewport()->update();
}

void ExecLogView::SelectAll() { Select(0, buffer_.ByteSize()); }

std::string ExecLogView::SelectedBytes() const {
  return buffer_.Bytes(SelectionStart(), SelectionEnd());
}

QString ExecLogView::ClipboardText() const {
  // What the build wrote: cut pieces joined, LF line ends, tabs as tabs.
  return QString::fromStdString(
      WrittenUtf8(buffer_, SelectionStart(), SelectionEnd(), CodePage::Current()));
}

void ExecLogView::Copy() {
  if (!HasSelection()) return;
  QApplication::clipboard()->setText(ClipboardText());
}

size_t ExecLogView::FirstVisibleLine() const {
  if (scroll_anchor_) return DisplayLineOfOffset(*scroll_anchor_);
  return static_cast<size_t>(std::max(0, verticalScrollBar()->value()));
}

size_t ExecLogView::VisibleLineCount() const {
  return static_cast<size_t>(std::max(1, viewport()->height() / line_height_));
}

QString ExecLogView::DisplayText(std::string_view bytes) const {
  const CodePage& cp = CodePage::Current();
  // ASCII is itself in UTF-8 and CP932; skipping the converter keeps a flood of compiler
  // output cheap to paint.
  bool ascii =
      cp.kind() != CodePageKind::SingleByte && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\t';
      });
  if (ascii) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString text = QString::fromUtf8(cp.ToUtf8(bytes));
  if (!text.contains(QLatin1Char('\t'))) return text;
  QString out;
  out.reserve(text.size() + kTabStop);
  for (QChar ch : text) {
    if (ch == QLatin1Char('\t')) {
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

QPoint ExecLogView::PointOfOffset(size_t offset) const {
  size_t d = DisplayLineOfOffset(offset);
  Segment seg = SegmentOf(d);
  std::string_view text = DisplayLine(d);
  size_t col = std::min(offset - seg.begin, text.size());
  int x = kLeftMargin + TextWidth(text.substr(0, col)) - horizontalScrollBar()->value();
  long row = static_cast<long>(d) - static_cast<long>(FirstVisibleLine());
  return QPoint(x, static_cast<int>(row * line_height_));
}

size_t ExecLogView::OffsetAt(const QPoint& p) const {
  long row = p.y() < 0 ? -1 - (-p.y() - 1) / line_height_ : p.y() / line_height_;
  long d = static_cast<long>(FirstVisibleLine()) + row;
  d = std::clamp<long>(d, 0, static_cast<long>(DisplayLineCount()) - 1);
  return OffsetInDisplayLine(static_cast<size_t>(d), p.x() + horizontalScrollBar()->value());
}

size_t ExecLogView::OffsetInDisplayLine(size_t d, int content_x) const {
  Segment seg = SegmentOf(d);
  std::string_view text = DisplayLine(d);
  int x = content_x - kLeftMargin;
  if (x <= 0 || text.empty()) return seg.begin;
  const CodePage& cp = CodePage::Current();
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < text.size(); pos += std::max<size_t>(1, cp.CharLength(text, pos))) {
    starts.push_back(pos);
  }
  // The end of a wrapped display line is the start of the next one: a point past its text
  // takes the last character, so the caret stays on this line.
  if (!seg.wrapped) starts.push_back(text.size());
  // Widths grow with the prefix: find the last character start left of x, then pick the
  // nearer edge of that character.
  size_t lo = 0, hi = starts.size() - 1;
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
    if (x - left > right - x) ++lo;
  }
  return seg.begin + starts[lo];
}

void ExecLogView::ScheduleUpdate(bool scroll_to_end) {
  scroll_to_end_pending_ = scroll_to_end_pending_ || scroll_to_end;
  if (update_pending_) return;
  update_pending_ = true;
  // At most one layout and repaint per event-loop turn, and under a flood of output not more
  // often than every kMinRepaintMs, so appending stays cheap and the window stays responsive.
  qint64 since = last_flush_.isValid() ? last_flush_.elapsed() : kMinRepaintMs;
  if (since >= kMinRepaintMs) {
    QMetaObject::invokeMethod(
        this, [this] { FlushPending(); }, Qt::QueuedConnection);
  } else {
    flush_timer_.start(static_cast<int>(kMinRepaintMs - since));
  }
}

void ExecLogView::HoldScrollBar() {
  if (bar_held_) return;
  if (!bar_painted_.isValid() || bar_painted_.elapsed() >= kScrollBarMs) {
    bar_painted_.start();
    return;
  }
  bar_held_ = true;
  verticalScrollBar()->setUpdatesEnabled(false);
  horizontalScrollBar()->setUpdatesEnabled(false);  // the area's layout repaints it too
  bar_timer_.start(static_cast<int>(kScrollBarMs - bar_painted_.elapsed()));
}

void ExecLogView::ReleaseScrollBar() {
  bar_timer_.stop();
  if (!bar_held_) return;
  bar_held_ = false;
  bar_painted_.start();
  verticalScrollBar()->setUpdatesEnabled(true);  // repaints it as it now stands
  horizontalScrollBar()->setUpdatesEnabled(true);
}

void ExecLogView::scrollContentsBy(int, int) {
  // Every row is painted afresh anyway: no copy of the old picture first.
  viewport()->update();
}

void ExecLogView::FlushPending() {
  if (!update_pending_) return;
  update_pending_ = false;
  flush_timer_.stop();
  last_flush_.start();
  if (scroll_to_end_pending_) HoldScrollBar();  // output arriving: the bar follows in steps
  UpdateScrollRanges();
  if (scroll_to_end_pending_) {
    scroll_to_end_pending_ = false;
    ScrollCaretIntoView();
  }
  viewport()->update();
}

void ExecLogView::UpdateScrollRanges() {
  size_t visible = VisibleLineCount();
  size_t lines = DisplayLineCount();
  int vmax = lines > visible ? static_cast<int>(std::min<size_t>(lines - visible, INT32_MAX)) : 0;
  // A bar repaints at every new step, even an equal one: only changes are passed on.
  QScrollBar* v = verticalScrollBar();
  if (v->maximum() != vmax || v->minimum() != 0) v->setRange(0, vmax);
  if (v->pageStep() != static_cast<int>(visible)) v->setPageStep(static_cast<int>(visible));
  if (scroll_anchor_) {
    size_t top = DisplayLineOfOffset(*scroll_anchor_);
    scroll_anchor_.reset();
    verticalScrollBar()->setValue(static_cast<int>(std::min<size_t>(top, INT32_MAX)));
  }
  // Lines wrap to the width, so there is nothing to scroll sideways; the bar stays, as the
  // box has both.
  QScrollBar* h = horizontalScrollBar();
  if (h->maximum() != 0 || h->minimum() != 0) h->setRange(0, 0);
  if (h->pageStep() != std::max(1, viewport()->width()))
    h->setPageStep(std::max(1, viewport()->width()));
}

void ExecLogView::ScrollCaretIntoView() {
  if (update_pending_ || scroll_anchor_) {
    // Ranges first, so the scroll position below is not clamped to stale ranges.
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
  viewport()->update();
}

void ExecLogView::PaintShaped(QPainter& painter, std::string_view text, size_t start, size_t end,
                              const std::vector<StyleRun>& runs, int x0, int y,
                              const QColor& line_color) const {
  const QString shown = DisplayText(text);
  if (runs.empty()) {
    painter.setPen(line_color);
    painter.drawText(QPoint(x0, y + ascent_), shown);
  } else {
    // Each piece drawn on its own from where the characters before it end (the widths the
    // wrap uses, tabs to their stops), so nothing is shaped twice.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80 && c != '\t';
    });
    const CodePage& cp = CodePage::Current();
    size_t pos = 0;  // byte offset in text reached by x and index
    double x = x0;
    int index = 0, column = 0;
    auto advance_to = [&](size_t to) {
      if (ascii) {
        for (; pos < to; ++pos) x += ascii_advance_[static_cast<unsigned char>(text[pos])];
        index = static_cast<int>(to);
        return;
      }
      while (pos < to) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b == '\t') {
          const int columns = kTabStop - column % kTabStop;
          x += columns * ascii_advance_[' '];
          column += columns;
          ++pos;
        } else if (b < 0x80) {
          x += ascii_advance_[b];
          ++column, ++pos;
        } else {
          size_t len = std::min(std::max<size_t>(1, cp.CharLength(text, pos)), text.size() - pos);
          x += CharAdvance(text.substr(pos, len));
          ++column;
          pos += len;
        }
      }
      // Converted as the whole line is, so a broken sequence counts the same.
      index = static_cast<int>(DisplayText(text.substr(0, pos)).size());
    };
    auto piece = [&](size_t a, size_t b, const TextStyle* style) {
      if (a >= b) return;
      advance_to(a - start);
      const double xa = x;
      const int ia = index;
      advance_to(b - start);
      const QString part = shown.mid(ia, index - ia);
      if (!style) {
        painter.setPen(line_color);
        painter.drawText(QPointF(xa, y + ascent_), part);
        return;
      }
      if (uint32_t bg = BackgroundRgb(*style, kTextRgb); bg != kDefaultColor)
        painter.fillRect(QRectF(xa, y, x - xa, line_height_), QColor(bg & 0xFFFFFF));
      painter.setPen(QColor(ForegroundRgb(*style, kTextRgb, kBackgroundRgb)));
      // Bold in the font's own bold, from where the plain characters before it end.
      if (style->bold) painter.setFont(bold_font_);
      painter.drawText(QPointF(xa, y + ascent_), part);
      if (style->bold) painter.setFont(font());
    };
    size_t at = start;
    for (const StyleRun& r : runs) {
      piece(at, r.begin, nullptr);
      piece(r.begin, r.end, &r.style);
      at = r.end;
    }
    piece(at, end, nullptr);
  }
}

void ExecLogView::DrawAscii(QPainter& painter, std::string_view bytes, double x, int baseline,
                            bool bold) const {
  glyph_indexes_.resize(bytes.size());
  glyph_positions_.resize(bytes.size());
  const quint32* table = bold ? bold_glyphs_ : glyphs_;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    glyph_indexes_[i] = table[c];
    glyph_positions_[i] = QPointF(x, 0);
    x += ascii_advance_[c];
  }
  QGlyphRun run;
  run.setRawFont(bold ? bold_raw_font_ : raw_font_);
  run.setRawData(glyph_indexes_.data(), glyph_positions_.data(), static_cast<int>(bytes.size()));
  painter.drawGlyphRun(QPointF(0, baseline), run);
}

void ExecLogView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QPalette& pal = palette();
  int hscroll = horizontalScrollBar()->value();
  size_t first = FirstVisibleLine();
  size_t rows = VisibleLineCount() + 1;
  size_t count = DisplayLineCount();
  size_t sel_begin = SelectionStart(), sel_end = SelectionEnd();
  const size_t caret_line = static_cast<size_t>(CaretLine());
  const int x0 = kLeftMargin - hscroll;
  // The colour of the output line of the row before, so the pieces of a cut line are
  // classified once.
  size_t colored_first = SIZE_MAX;
  QColor line_color = kText;
  std::vector<std::pair<size_t, size_t>> matches;
  for (size_t row = 0; row < rows && first + row < count; ++row) {
    Segment seg = SegmentOf(first + row);
    std::string_view text = DisplayLine(first + row);
    size_t start = seg.begin;
    int y = static_cast<int>(row) * line_height_;
    if (first + row == caret_line)
      painter.fillRect(QRect(0, y, viewport()->width(), line_height_), kCaretLineColor);
    if (match_source_) {
      matches.clear();
      match_source_(start, seg.end, &matches);
      for (const auto& [a, b] : matches) {
        const size_t ma = std::clamp(a, start, seg.end), mb = std::clamp(b, start, seg.end);
        if (ma >= mb) continue;
        const int xa = x0 + TextWidth(text.substr(0, ma - start));
        const int xb = x0 + TextWidth(text.substr(0, mb - start));
        painter.fillRect(QRect(xa, y, xb - xa, line_height_), kMatchColor);
      }
    }
    const auto [out_first, out_last] = buffer_.OutputLineSpan(seg.line);
    if (out_first != colored_first) {
      colored_first = out_first;
      line_color = OutputLineColor(out_first, out_last);
    }
    const std::vector<StyleRun> runs = buffer_.StylesIn(seg.begin, seg.end);
    if (glyphs_ok_ && IsPrintableAscii(text)) {
      // Printable ASCII, nearly every row of a build's output: the glyphs of the font, put
      // at the widths the wrap uses, without shaping the text at every repaint.
      double x = x0;
      auto piece = [&](size_t a, size_t b, const TextStyle* style) {
        if (a >= b) return;
        const std::string_view bytes = text.substr(a - start, b - a);
        double w = 0;
        for (char c : bytes) w += ascii_advance_[static_cast<unsigned char>(c)];
        if (style) {
          if (uint32_t bg = BackgroundRgb(*style, kTextRgb); bg != kDefaultColor)
            painter.fillRect(QRectF(x, y, w, line_height_), QColor(bg & 0xFFFFFF));
          painter.setPen(QColor(ForegroundRgb(*style, kTextRgb, kBackgroundRgb)));
        } else {
          painter.setPen(line_color);
        }
        DrawAscii(painter, bytes, x, y + ascent_, style && style->bold);
        x += w;
      };
      size_t at = start;
      for (const StyleRun& r : runs) {
        piece(at, r.begin, nullptr);
        piece(r.begin, r.end, &r.style);
        at = r.end;
      }
      piece(at, seg.end, nullptr);
    } else {
      PaintShaped(painter, text, start, seg.end, runs, x0, y, line_color);
    }
    if (sel_begin != sel_end) {
      size_t line_end = seg.end;
      // The selection covers [a, b) of this display line; a selected line end shows as one
      // cell.
      if (sel_begin <= line_end && sel_end > start) {
        size_t a = std::max(sel_begin, start) - start;
        size_t b = std::min(sel_end, line_end) - start;
        int xa = x0 + TextWidth(text.substr(0, a));
        int xb = x0 + TextWidth(text.substr(0, b));
        if (sel_end > line_end && !seg.wrapped) xb += char_width_;
        QRect band(xa, y, xb - xa, line_height_);
        painter.fillRect(band, pal.highlight());
        painter.save();
        painter.setClipRect(band);
        painter.setPen(pal.highlightedText().color());
        painter.drawText(QPoint(x0, y + ascent_), DisplayText(text));
        painter.restore();
      }
    }
  }
  if (hasFocus()) {
    // A block over the character at the caret (one cell at a line end), the character in
    // the background colour.
    const size_t d = DisplayLineOfOffset(caret_);
    const std::string_view text = DisplayLine(d);
    const size_t col = std::min(caret_ - DisplayLineStart(d), text.size());
    QPoint c = PointOfOffset(caret_);
    int w = char_width_;
    if (col < text.size()) {
      size_t len = std::max<size_t>(1, CodePage::Current().CharLength(text, col));
      w = TextWidth(text.substr(0, col + len)) - TextWidth(text.substr(0, col));
    }
    QRect block(c.x(), c.y(), std::max(w, 2), line_height_);
    painter.fillRect(block, kText);
    if (col < text.size()) {
      painter.save();
      painter.setClipRect(block);
      painter.setPen(kBackground);
      painter.drawText(QPoint(x0, c.y() + ascent_), DisplayText(text));
      painter.restore();
    }
  }
  // The pause before the next repaint counts from here, so a slow paint cannot fill the turns.
  last_flush_.start();
}

void ExecLogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  int before = wrap_width_;
  UpdateWrapWidth();
  // A new width is laid out lazily at the next turn; a new height only changes the ranges.
  if (wrap_width_ == before) UpdateScrollRanges();
}

void ExecLogView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  shown_ = true;
  UpdateWrapWidth();
}

void ExecLogView::MoveCaretByLines(long delta, bool extend) {
  long line = static_cast<long>(CaretLineNo());
  long target = std::clamp<long>(line + delta, 0, static_cast<long>(DisplayLineCount()) - 1);
  if (target == line) {
    if (delta < 0) SetCaretOffset(0, extend);
    if (delta > 0) SetCaretOffset(buffer_.ByteSize(), extend);
    return;
  }
  // Keep the horizontal position: the character nearest the caret's x on the target line.
  int x = PointOfOffset(caret_).x() + horizontalScrollBar()->value();
  SetCaretOffset(OffsetInDisplayLine(static_cast<size_t>(target), x), extend);
}

void ExecLogView::keyPressEvent(QKeyEvent* event) {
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
      SetCaretOffset(ctrl ? 0 : DisplayLineStart(line), extend);
      break;
    case Qt::Key_End:
      // The end of a wrapped display line is the start of the next; its last character is
      // the nearest place that stays on this line.
      SetCaretOffset(ctrl ? buffer_.ByteSize() : OffsetInDisplayLine(line, INT32_MAX), extend);
      break;
    default:
      if (event->matches(QKeySequence::Copy) || (ctrl && event->key() == Qt::Key_Insert)) {
        Copy();
      } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
      } else {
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
  menu.exec(event->globalPos());
}

void ExecLogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // As an edit box does: the clicked word is selected, then the double-click is reported.
  // A word is taken within the clicked display line, so the caret line is the clicked one.
  size_t at = OffsetAt(event->position().toPoint());
  size_t d = DisplayLineOfOffset(at);
  size_t start = DisplayLineStart(d);
  std::string_view text = DisplayLine(d);
  size_t col = at - start;
  size_t begin = col, end = col;
  const CodePage& cp = CodePage::Current();
  if (col < text.size() && !IsSeparator(static_cast<unsigned char>(text[col]))) {
    size_t pos = 0;
    begin = 0;
    while (pos < text.size()) {
      size_t len = std::max<size_t>(1, cp.CharLength(text, pos));
      bool sep = len == 1 && IsSeparator(static_cast<unsigned char>(text[pos]));
      if (sep) {
        if (pos >= col) break;
        begin = pos + 1;
      }
      pos += len;
    }
    end = pos;
  }
  Select(start + begin, start + end);
  dragging_ = false;
  event->accept();
  emit doubleClicked();
}

void ExecLogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void ExecLogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

}  // namespace mrv
