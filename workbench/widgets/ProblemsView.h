#pragma once
// The problems list under the execution log: one row per diagnostic line of the log (kind,
// file, line, column, message), filled from the lines the log reports as they become complete,
// with a filter by kind and a handle that resizes it against the log.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <optional>

#include "core/problem_list.h"

class QTableView;
class QToolButton;

namespace mrv {

class ExecLogView;
class ProblemsModel;

/// Follows one log (its linesAdded and logReset) for its whole life. The lines are read in
/// slices on the event loop: while output floods in, a small slice per turn keeps the log's
/// road at full speed and the list catches up when the flood ends; a quiet build's lines show
/// within a few tens of milliseconds. CatchUp() reads everything waiting at once.
class ProblemsView : public QWidget {
  Q_OBJECT

 public:
  explicit ProblemsView(ExecLogView* log, QWidget* parent = nullptr);
  ~ProblemsView() override;

  QTableView* Table() const { return table_; }
  /// The filter's switch of a kind (error, warning, note).
  QToolButton* FilterButton(LineKind kind) const;
  /// The strip above the list that a drag moves to resize it.
  QWidget* Handle() const { return handle_; }
  /// The diagnostics read so far and the shown rows.
  const ProblemList& Problems() const { return list_; }
  /// Reads every line the log has reported and the list not yet.
  void CatchUp();
  /// True while reported lines wait to be read.
  bool Pending() const { return read_ < reported_; }

  /// Shows the kinds of mask (ProblemKindBits) and sets the switches; the current row stays on
  /// its line when that is still shown.
  void SetKinds(unsigned mask);
  unsigned Kinds() const { return list_.Kinds(); }
  /// The current row, -1 when none.
  int CurrentRow() const;
  /// Makes row current and selected, scrolled into view.
  void SetCurrentRow(int row);
  /// The first buffer line of the output line shown in row.
  size_t RowLine(int row) const;
  /// What the line of row says.
  ProblemInfo RowProblem(int row) const;

  /// The row for next (forward) or previous diagnostic: from the current row unless the log's
  /// caret was moved since that row became current (and is neither on its line nor at the log's
  /// end), else from the caret's line; *wrapped when it went round an end. None when no row is
  /// shown. Reads what waits first.
  std::optional<int> StepRow(bool forward, bool* wrapped);

  /// Texts of the kinds as the list shows them.
  static QString KindText(LineKind kind);

 signals:
  /// A row was activated (double-click, Enter) on the output line starting at buffer line.
  void rowActivated(size_t line);
  /// Rows or counts changed: lines were read, the filter changed or the log was reset.
  void problemsChanged();
  /// The first diagnostic since the log was last emptied or replaced was read.
  void firstProblemArrived();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LinesAdded(size_t first, size_t end);
  void LogReset();
  /// Reads waiting lines for at most budget_ms (all of them when negative).
  void ReadSome(double budget_ms);
  void Tick();

  QPointer<ExecLogView> log_;  ///< the window may take the log down first
  ProblemList list_;
  std::unique_ptr<ProblemsModel> model_;
  QTableView* table_ = nullptr;
  QWidget* handle_ = nullptr;
  QToolButton* filters_[3] = {nullptr, nullptr, nullptr};
  QTimer read_timer_;
  size_t read_ = 0;      ///< lines before this one have been read
  size_t reported_ = 0;  ///< lines before this one have been reported complete
  bool arrived_since_tick_ = false;
  size_t caret_at_select_ = 0;  ///< the log's caret when the current row last changed
  bool announced_ = false;
};

}  // namespace mrv
