#pragma once
// The find bar of the execution log: a text, "次を検索" (F3), "前を検索" (Shift+F3) and a case
// switch. Every occurrence in the painted lines is marked, the current one is the log's
// selection with the caret at its end. The search runs in slices across event-loop turns, so
// a log of hundreds of megabytes never stops the window for long.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "core/log_find.h"
#include "widgets/ExecLogView.h"

class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;

namespace mrv {

/// Placed under the log by the window; hidden until opened. The log must outlive the bar.
class LogFindBar : public QWidget {
  Q_OBJECT

 public:
  explicit LogFindBar(ExecLogView* log, QWidget* parent = nullptr);
  ~LogFindBar() override;

  /// Shows the bar with the focus in the text, all of it selected; when the bar was hidden, a
  /// selection of the log within one line becomes the text.
  void Open();
  /// Hides the bar, drops the marks, ends a running search and gives the log the focus.
  void Close();
  /// Finds the next occurrence from the caret (the previous one before the selection's
  /// start; from the last match while output keeps the caret at the end), wrapping around the
  /// log once, and selects it in the log, scrolled into view.
  /// Opens the bar first when it is hidden; with no text, only opens it.
  void FindNext();
  void FindPrevious();
  /// The log was emptied or replaced: a running search ends; the marks stay for new lines.
  void LogReset();
  /// True while a search runs (between event-loop turns).
  bool Searching() const { return search_.has_value(); }

  /// F3 and Shift+F3, with the context of the widgets they are added to; the window adds
  /// them to the log's page too so they work from the log.
  QAction* FindNextAction() const { return find_next_; }
  QAction* FindPrevAction() const { return find_prev_; }

  QLineEdit* FindText = nullptr;
  QToolButton* FindNextBtn = nullptr;
  QToolButton* FindPrevBtn = nullptr;
  QCheckBox* FindCaseBox = nullptr;
  QLabel* FindStatus = nullptr;
  QToolButton* FindCloseBtn = nullptr;

  static const char* const kNotFound;
  static const char* const kWrappedToStart;
  static const char* const kWrappedToEnd;
  static const char* const kSearching;

 signals:
  /// A search ended (found or not).
  void searchFinished(bool found);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  /// The text or the case switch changed: new marks, and a search from the current match's
  /// start as the text is typed.
  void TextChanged();
  /// A new pattern from the text and the case switch; repaints the marks.
  void UpdatePattern();
  void Start(LogSearch::Direction direction, size_t from, bool beep_when_missing);
  void RunSlice();
  void Stop();
  void SetStatus(const char* utf8);
  /// Where a search starts: the selection's end (forward) or start (backward), else the caret;
  /// a caret that the output left at the log's end goes on from the last match instead.
  size_t From(LogSearch::Direction direction) const;

  QPointer<ExecLogView> log_;
  QAction* find_next_ = nullptr;
  QAction* find_prev_ = nullptr;
  std::optional<LogPattern> pattern_;  ///< none: no text, or one the code page cannot hold
  std::optional<LogSearch> search_;
  LogSearch::Direction direction_ = LogSearch::Direction::Forward;
  bool beep_when_missing_ = false;
  std::optional<LogRange> last_match_;  ///< the match last selected, until the log is reset
  QTimer slice_timer_;
};

}  // namespace mrv
