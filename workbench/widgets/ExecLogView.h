#pragma once
// ExecLog, the execution log box: a read-only view over an ExecLogBuffer that keeps the log as
// code-page bytes with a line index and paints only the visible lines, so a fast build's output
// costs one buffer append per line and at most one repaint per event-loop turn.

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QPointF>
#include <QRawFont>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/exec_log_buffer.h"
#include "core/log_line_kind.h"

class QKeyEvent;
class QPainter;

namespace mrv {

/// The log widget, with word wrap on: a buffer line wider than the text area is shown as
/// several display lines, broken after the last blank that fits, else after the last whole
/// character that fits. "Lines" of the view are display lines. Until the view is first shown
/// its width is unknown and every buffer line is one display line. Positions are byte offsets
/// into the buffer, always at a character start of the current code page. The caret and the
/// anchor of the selection are such offsets; the selection is the range between them.
/// Silver on black; the build's own colours are shown, an output line it did not colour that
/// names a file and line takes the colour of its kind (KindColor), the caret line is marked
/// across the width (kCaretLineColor) and the caret is a block.
class ExecLogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ExecLogView(QWidget* parent = nullptr);
  ~ExecLogView() override;

  /// The bytes of the log. Code that changes it directly must call Changed() afterwards.
  ExecLogBuffer& buffer() { return buffer_; }
  const ExecLogBuffer& buffer() const { return buffer_; }
  /// Tells the view that buffer() was changed behind its back (clamps caret, schedules paint).
  void Changed();

  /// Appends bytes at the end of the log, puts the caret after them (selection dropped) and
  /// scrolls the end into view at the next repaint. Repaints are coalesced.
  void AppendBytes(std::string_view bytes) { AppendOutput(LogBatch{bytes, {}, {}}); }
  /// The same for assembled output: its lines with their styled runs and cut marks.
  void AppendOutput(const LogBatch& batch);
  /// Replaces the whole text; caret to the start.
  void SetLogText(std::string_view bytes);
  /// Empties the log; caret to the start.
  void ClearLog();
  /// The paste of the log page: caret to the end, the text appended with its line ends made
  /// CR LF, then one CR LF (an unended text gets its line end, an ended one an empty line).
  /// The pasted text starts a line of its own: after a last line that is not empty (the
  /// initial text) a CR LF comes first.
  void PasteText(std::string_view bytes);

  /// Caret offset in bytes.
  size_t CaretOffset() const { return caret_; }
  /// Sets the caret (snapped to a character start, clamped to the text); with extend the
  /// anchor stays, otherwise the selection is dropped. Does not scroll.
  void SetCaretOffset(size_t offset, bool extend = false);
  /// The text-area width in pixels that lines are wrapped to; -1 until the view is first
  /// shown.
  int WrapWidth() const { return wrap_width_; }
  /// Number of display lines (at least 1).
  size_t DisplayLineCount() const;
  /// Byte offset where display line d starts (d clamped to the last line).
  size_t DisplayLineStart(size_t d) const;
  /// The bytes of display line d, without a line end (for a wrapped line, the part shown on
  /// that display line).
  std::string_view DisplayLine(size_t d) const;
  /// The display line that holds byte offset pos; an offset where a line was wrapped belongs
  /// to the display line it starts.
  size_t DisplayLineOfOffset(size_t pos) const;
  /// The caret as (display line, byte column).
  size_t CaretLineNo() const { return DisplayLineOfOffset(caret_); }
  size_t CaretColumn() const { return caret_ - DisplayLineStart(CaretLineNo()); }
  /// The caret line: the display line that holds the caret or, with a selection, the line
  /// where the selection starts.
  int CaretLine() const;
  /// Caret to the start of display line (clamped to the last line), selection dropped.
  void SetCaretToLineStart(size_t line);
  /// Scrolls so that the caret is visible.
  void ScrollCaretIntoView();

  bool HasSelection() const { return caret_ != anchor_; }
  size_t SelectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
  size_t SelectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
  /// Selects the range [begin, end) (caret at end).
  void Select(size_t begin, size_t end);
  void SelectAll();
  /// The selected bytes as the buffer holds them.
  std::string SelectedBytes() const;
  /// Copies the selection to the clipboard as Unicode text in the form the build wrote it:
  /// the pieces of a line cut at 80 bytes joined, LF line ends; nothing when there is no
  /// selection.
  void Copy();

  /// Called first for every key press; returning true consumes the key (the view's own
  /// handling is then skipped). Lets the main window's ExecLogKeyDown see every key.
  void SetKeyHook(std::function<bool(QKeyEvent&)> hook) { key_hook_ = std::move(hook); }

  /// Index of the first display line shown at the top (the vertical scroll position).
  size_t FirstVisibleLine() const;
  /// Number of whole lines that fit the viewport (at least 1).
  size_t VisibleLineCount() const;
  /// Height of every line in pixels.
  int LineHeight() const { return line_height_; }
  /// Viewport point of the start of a byte offset (top left of its character cell).
  QPoint PointOfOffset(size_t offset) const;
  /// The character start nearest to a viewport point.
  size_t OffsetAt(const QPoint& viewport_point) const;
  /// Applies pending layout (scroll ranges, scroll to end) at once instead of at the next
  /// event-loop turn.
  void FlushPending();

  /// Ranges [first, second) of the buffer to be marked as matches (the find bar), asked for the
  /// bytes [begin, end) of each painted display line; the ranges are clipped to it.
  using MatchSource =
      std::function<void(size_t begin, size_t end, std::vector<std::pair<size_t, size_t>>* out)>;
  /// Marks matches behind the text while a source is set; an empty function marks none.
  /// Repaints.
  void SetMatchSource(MatchSource source);
  static const QColor kMatchColor;

  /// The text colour of a diagnostic line of a kind that the build did not colour itself.
  static QColor KindColor(LineKind kind);
  static const QColor kBackgroundColor;
  static const QColor kTextColor;
  static const QColor kCaretLineColor;

 signals:
  /// A double-click on the text, after the caret was put on the clicked word.
  void doubleClicked();
  /// Lines [first, end) of the buffer have become complete (ended by a line end) through an
  /// append, a paste or a new text; each line is reported once, in order, after it is stored.
  /// Indexes over the log (make folders, problems, progress) follow the log through this.
  void linesAdded(size_t first, size_t end);
  /// The log was emptied or replaced: what was reported before is gone; the lines of a new
  /// text follow in linesAdded.
  void logReset();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  /// Display line d as a range of the buffer.
  struct Segment {
    size_t line = 0;       ///< buffer line
    size_t begin = 0;      ///< offset of its first byte
    size_t end = 0;        ///< offset after its last byte, line end excluded
    bool wrapped = false;  ///< the buffer line goes on on the next display line
  };
  /// A buffer line shown on more than one display line; its soft breaks are
  /// breaks_[first_break, next entry's first_break).
  struct WrapEntry {
    size_t line;
    size_t first_break;
  };
  Segment SegmentOf(size_t d) const;
  /// Brings the wrap information up to date: lines appended since the last call are laid out,
  /// and everything again when the width changed. Costs nothing for lines that fit.
  void EnsureWrapped() const;
  void ResetWrap() const;
  void WrapLine(size_t line) const;
  /// Width of one character (its bytes) as the fixed-pitch font shows it.
  double CharAdvance(std::string_view ch) const;
  /// Takes a new text-area width for the wrap, keeping the top line in view.
  void UpdateWrapWidth();
  size_t OffsetInDisplayLine(size_t d, int x) const;
  void ScheduleUpdate(bool scroll_to_end);
  void UpdateScrollRanges();
  /// Width in pixels of a run of code-page bytes as shown (tabs expanded from column).
  int TextWidth(std::string_view bytes) const;
  /// The Unicode text shown for a run of bytes.
  QString DisplayText(std::string_view bytes) const;
  /// The selection as Unicode text in the form of Copy.
  QString ClipboardText() const;
  size_t SnapToCharStart(size_t offset) const;
  size_t PrevCharStart(size_t offset) const;
  size_t NextCharStart(size_t offset) const;
  void MoveCaretByLines(long delta, bool extend);
  /// The colour of an output line (buffer lines first..last) that has no styles of its own.
  QColor OutputLineColor(size_t first, size_t last) const;

  /// Paints one row that is not printable ASCII: shaped text, piece by piece.
  void PaintShaped(QPainter& painter, std::string_view text, size_t start, size_t end,
                   const std::vector<StyleRun>& runs, int x0, int y,
                   const QColor& line_color) const;
  /// Draws printable ASCII bytes from x on the baseline, in the pen's colour.
  void DrawAscii(QPainter& painter, std::string_view bytes, double x, int baseline,
                 bool bold) const;

  ExecLogBuffer buffer_;
  QFontMetrics metrics_{QFont()};
  QFont bold_font_;
  QRawFont raw_font_, bold_raw_font_;
  bool glyphs_ok_ = false;  ///< both fonts have a glyph for every printable ASCII character
  quint32 glyphs_[128] = {};
  quint32 bold_glyphs_[128] = {};
  mutable std::vector<quint32> glyph_indexes_;
  mutable std::vector<QPointF> glyph_positions_;
  QTimer flush_timer_;
  QElapsedTimer last_flush_;
  /// Holds the vertical bar's repaints back while output floods in (HoldScrollBar); the
  /// timer gives them back.
  QTimer bar_timer_;
  QElapsedTimer bar_painted_;
  bool bar_held_ = false;
  void HoldScrollBar();
  void ReleaseScrollBar();
  size_t caret_ = 0;
  size_t anchor_ = 0;
  int line_height_ = 1;
  int char_width_ = 1;
  int ascent_ = 0;
  double ascii_advance_[128] = {};
  double ascii_max_advance_ = 1;
  static constexpr size_t kAdvanceTableSize = 0x10000 + 0x100;
  mutable std::vector<float> advance_table_;  ///< by character code; negative: not measured
  mutable std::unordered_map<uint64_t, double> char_advance_;
  mutable std::string char_advance_code_page_;
  static constexpr int kNoWrap = -1;
  bool shown_ = false;
  int wrap_width_ = kNoWrap;             ///< text-area width that lines are wrapped to
  std::optional<size_t> scroll_anchor_;  ///< offset to keep at the top after a re-wrap
  // The wrap information: sparse, only lines that need more than one display line.
  mutable int wrapped_to_ = kNoWrap;  ///< width the information below was computed for
  mutable size_t wrapped_lines_ = 0;  ///< buffer lines laid out (the last one is redone)
  mutable uint64_t wrapped_revision_ = UINT64_MAX;
  mutable std::deque<WrapEntry> wrap_entries_;
  mutable std::deque<size_t> breaks_;  ///< offsets where a display line starts mid-line
  bool update_pending_ = false;
  bool scroll_to_end_pending_ = false;
  bool dragging_ = false;
  std::function<bool(QKeyEvent&)> key_hook_;
  MatchSource match_source_;
  /// Lines before this one have been reported complete by linesAdded.
  size_t reported_lines_ = 0;
  /// Reports the lines that an append completed.
  void ReportCompleteLines();
};

}  // namespace mrv
