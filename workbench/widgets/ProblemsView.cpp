/*
 * Turns the lines a log reports into a filterable table of diagnostics without holding up the
 * event loop. The log's signals raise `reported_` and start a timer; its turns feed the waiting
 * lines to `list_` in slices and move `read_` after it, so the lines between the two marks are the
 * work left. The table model keeps its own row count, so a change to `list_` has to be followed by
 * `Appended` or wrapped in `BeginReset` and `EndReset`. Choosing a row also records the log's
 * caret, which `StepRow` later compares to decide whether to go on from that row or from the
 * caret.
 */
#include "widgets/ProblemsView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

#include "core/make_directories.h"
#include "widgets/ExecLogView.h"
#include "widgets/qt_text.h"

namespace mrv {

namespace {

/// Lines read between two looks at the clock.
constexpr size_t kSlice = 256;
/// While output arrives: a turn every kBusyIntervalMs reads for at most kBusyBudgetMs.
constexpr int kBusyIntervalMs = 40;
// 0.5 ms in every 40 ms is a little over 1% of the time. The clock is looked at after a slice, so
// a turn can run over by up to one slice.
constexpr double kBusyBudgetMs = 0.5;
/// When it has stopped: the rest in turns of kIdleBudgetMs, one right after the other.
constexpr double kIdleBudgetMs = 12;
constexpr int kDefaultHeight = 150;
constexpr int kMinHeight = 60;
/// The log keeps at least this much of the page.
constexpr int kLogKeeps = 60;

// The values are the model's column indexes, so their order is the order on screen; `kColumns`
// stays last because it serves as the count.
enum Column { kKindColumn, kFileColumn, kLineColumn, kColumnColumn, kMessageColumn, kColumns };

/// The strip a drag moves: the list grows upward into the log and shrinks back.
class DragHandle : public QWidget {
 public:
  explicit DragHandle(QWidget* list) : QWidget(list), list_(list) {
    setCursor(Qt::SplitVCursor);
    setFixedHeight(5);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // Global coordinates, because the handle itself moves as the list is resized and a position
    // relative to it would shift under a still pointer.
    press_y_ = event->globalPosition().y();
    press_height_ = list_->height();
    dragging_ = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_) return;
    // Measured from the press, not from the last move, so rounding doesn't add up. Pressed at y
    // 500 with height 150, a pointer at 460 wants 150 - (-40) = 190.
    const int wanted = press_height_ - static_cast<int>(event->globalPosition().y() - press_y_);
    int most = list_->parentWidget() ? list_->parentWidget()->height() - kLogKeeps : wanted;
    // In a parent 100 high the log's share leaves 40, which is raised to 60 here: `std::clamp`
    // needs its upper bound to be no less than its lower one. The list's minimum thus wins over
    // the log's share.
    most = std::max(most, kMinHeight);
    list_->setFixedHeight(std::clamp(wanted, kMinHeight, most));
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

 private:
  QWidget* list_;
  double press_y_ = 0;
  int press_height_ = 0;
  bool dragging_ = false;
};

}  // namespace

/// The shown rows of a ProblemList as a table; a row's texts are read from its log line when
/// the view asks for them, and a few hundred are kept.
class ProblemsModel : public QAbstractTableModel {
 public:
  // Keeps a reference to the list, so the list must outlive the model; `ProblemsView` declares
  // `list_` before `model_` for that order.
  ProblemsModel(const ProblemList& list, const ExecLogView* log) : list_(list), log_(log) {}

  int rowCount(const QModelIndex& parent) const override {
    // Answers with `rows_` and not the list's own count, which may already have grown: Qt expects
    // the count to change only between the begin and end calls. A valid parent is a cell, and
    // cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_);
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : kColumns;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
      case kKindColumn:
        return QStringLiteral("種類");
      case kFileColumn:
        return QStringLiteral("ファイル");
      case kLineColumn:
        return QStringLiteral("行");
      case kColumnColumn:
        return QStringLiteral("桁");
      case kMessageColumn:
        return QStringLiteral("メッセージ");
    }
    return {};
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= rows_) return {};
    if (role == Qt::TextAlignmentRole)
      return index.column() == kLineColumn || index.column() == kColumnColumn
                 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    const ProblemList::Entry entry = list_.RowEntry(static_cast<size_t>(index.row()));
    if (role == Qt::ForegroundRole && index.column() == kKindColumn) {
      switch (entry.kind) {
        case LineKind::kError:
          return QColor(0xC0, 0x00, 0x00);
        case LineKind::kWarning:
          return QColor(0x9A, 0x60, 0x00);
        default:
          return QColor(0x20, 0x50, 0xA0);
      }
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (role == Qt::ToolTipRole && index.column() != kMessageColumn &&
        index.column() != kFileColumn)
      return {};
    // The kind comes from the entry itself, so this column is answered without reading the log
    // line.
    if (index.column() == kKindColumn) return ProblemsView::KindText(entry.kind);
    const ProblemInfo& info = Info(entry.line);
    switch (index.column()) {
      case kFileColumn:
        return ToQt(info.file);
      case kLineColumn:
        // A number that is zero or less means the line gave none, and the cell stays empty.
        return info.line_no > 0 ? QVariant(info.line_no) : QVariant();
      case kColumnColumn:
        return info.column > 0 ? QVariant(info.column) : QVariant();
      case kMessageColumn:
        return ToQt(info.message);
    }
    return {};
  }

  // Parses the line on first request and keeps the result under its buffer line number. The
  // returned reference lasts only until a later call empties the cache, so use or copy it at once.
  // With the log gone, lines not in the cache give an empty problem.
  const ProblemInfo& Info(size_t line) const {
    auto it = cache_.find(line);
    if (it != cache_.end()) return it->second;
    static const ProblemInfo kNone;
    if (!log_) return kNone;
    // Dropping everything at 512 entries bounds the memory; rows still on screen are simply parsed
    // again when next painted.
    if (cache_.size() >= 512) cache_.clear();
    return cache_.emplace(line, ReadProblem(LogOutputLine(log_->buffer(), line))).first->second;
  }
  /// The list gained rows at its end.
  void Appended(size_t rows) {
    if (rows <= rows_) return;
    // Qt takes the last new row inclusively: growing from 3 to 5 rows announces 3 to 4. The check
    // above keeps an empty range from being announced.
    beginInsertRows(QModelIndex(), static_cast<int>(rows_), static_cast<int>(rows) - 1);
    rows_ = rows;
    endInsertRows();
  }
  /// The list's rows were rebuilt (change runs between this and EndReset).
  void BeginReset() { beginResetModel(); }
  // `forget_texts` must be true when the log's content was replaced, since the same line numbers
  // then stand for other text. A filter change leaves the lines alone and can keep the cache.
  void EndReset(bool forget_texts) {
    rows_ = list_.RowCount();
    if (forget_texts) cache_.clear();
    endResetModel();
  }

 private:
  const ProblemList& list_;
  QPointer<const ExecLogView> log_;
  size_t rows_ = 0;
  mutable std::unordered_map<size_t, ProblemInfo> cache_;
};

ProblemsView::ProblemsView(ExecLogView* log, QWidget* parent)
    : QWidget(parent), log_(log), model_(std::make_unique<ProblemsModel>(list_, log)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  handle_ = new DragHandle(this);
  handle_->setObjectName(QStringLiteral("ProblemsHandle"));
  layout->addWidget(handle_);

  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("ProblemsFilter"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 0, 4, 2);
  row->setSpacing(2);
  row->addWidget(new QLabel(QStringLiteral("問題一覧"), strip));
  row->addSpacing(8);
  const LineKind kinds[3] = {LineKind::kError, LineKind::kWarning, LineKind::kNote};
  const char* names[3] = {"ErrorFilter", "WarningFilter", "NoteFilter"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QToolButton(strip);
    b->setObjectName(QString::fromLatin1(names[i]));
    b->setText(KindText(kinds[i]));
    b->setToolTip(KindText(kinds[i]) + QStringLiteral("を表示する"));
    b->setCheckable(true);
    b->setAutoRaise(true);
    // Set before the connection below, so the initial state doesn't run the filter handler.
    b->setChecked(list_.Kinds() & ProblemKindBit(kinds[i]));
    connect(b, &QToolButton::toggled, this, [this, bit = ProblemKindBit(kinds[i])](bool on) {
      const unsigned mask = on ? (Kinds() | bit) : (Kinds() & ~bit);
      if (mask != Kinds()) SetKinds(mask);
    });
    row->addWidget(b);
    // The order error, warning, note is relied on by `FilterButton` and `SetKinds`.
    filters_[i] = b;
  }
  row->addStretch(1);
  layout->addWidget(strip);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("ProblemsTable"));
  table_->setModel(model_.get());
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setShowGrid(false);
  table_->setAlternatingRowColors(true);
  table_->setTabKeyNavigation(false);
  QHeaderView* rows = table_->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  QHeaderView* columns = table_->horizontalHeader();
  columns->setStretchLastSection(true);
  columns->setHighlightSections(false);
  columns->resizeSection(kKindColumn, 56);
  columns->resizeSection(kFileColumn, 160);
  columns->resizeSection(kLineColumn, 48);
  columns->resizeSection(kColumnColumn, 36);
  table_->installEventFilter(this);
  layout->addWidget(table_, 1);
  // A row chosen in the list (also the current one again) is where the next step starts.
  auto chosen = [this] { caret_at_select_ = log_ ? log_->CaretOffset() : 0; };
  // The selection model exists only once `setModel` has run, so this must come after it.
  // `currentRowChanged` is silent when the current row is clicked again; `pressed` covers that
  // case.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, chosen);
  connect(table_, &QTableView::pressed, this, chosen);
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit rowActivated(RowLine(index.row()));
  });

  setFixedHeight(kDefaultHeight);
  // Each `Tick` decides whether another turn is needed and how soon, so the timer must not repeat
  // by itself.
  read_timer_.setSingleShot(true);
  connect(&read_timer_, &QTimer::timeout, this, [this] { Tick(); });
  connect(log_, &ExecLogView::linesAdded, this, &ProblemsView::LinesAdded);
  connect(log_, &ExecLogView::logReset, this, &ProblemsView::LogReset);
}

// `model_` is a member and is destroyed before the base class deletes the child table, which would
// otherwise outlive its model.
ProblemsView::~ProblemsView() {
  // The view lets go of the model before the model goes.
  table_->setModel(nullptr);
}

QString ProblemsView::KindText(LineKind kind) {
  switch (kind) {
    case LineKind::kError:
      return QStringLiteral("エラー");
    case LineKind::kWarning:
      return QStringLiteral("警告");
    case LineKind::kNote:
      return QStringLiteral("備考");
    case LineKind::kPlain:
      break;
  }
  return {};
}

// Null for `kPlain`, which has no switch.
QToolButton* ProblemsView::FilterButton(LineKind kind) const {
  switch (kind) {
    case LineKind::kError:
      return filters_[0];
    case LineKind::kWarning:
      return filters_[1];
    case LineKind::kNote:
      return filters_[2];
    case LineKind::kPlain:
      break;
  }
  return nullptr;
}

void ProblemsView::LinesAdded(size_t first, size_t end) {
  // Lines come once and in order; a gap would mean a missed reset.
  if (first < reported_) return;
  reported_ = end;
  arrived_since_tick_ = true;
  // A running timer is left alone: restarting it with each report would let steady output push the
  // reading back again and again.
  if (!read_timer_.isActive()) read_timer_.start(kBusyIntervalMs);
}

void ProblemsView::LogReset() {
  read_timer_.stop();
  // Both marks return to 0 together; otherwise `LinesAdded` would drop the new log's first lines
  // as already reported.
  read_ = reported_ = 0;
  arrived_since_tick_ = false;
  announced_ = false;
  model_->BeginReset();
  list_.Reset();
  model_->EndReset(true);
  emit problemsChanged();
}

void ProblemsView::Tick() {
  const bool busy = arrived_since_tick_;
  // Cleared before reading, so the next turn counts as busy only if lines arrive from here on.
  // After the last report one more busy turn runs, then the idle ones.
  arrived_since_tick_ = false;
  ReadSome(busy ? kBusyBudgetMs : kIdleBudgetMs);
  // An interval of 0 still goes through the event loop, so input and painting get their turn
  // between idle reads.
  if (Pending()) read_timer_.start(busy ? kBusyIntervalMs : 0);
}

void ProblemsView::CatchUp() {
  read_timer_.stop();
  ReadSome(-1);
}

// At least one slice is read whatever the budget, so each turn makes progress. With 600 lines
// waiting and time enough, the slices are 0-256, 256-512 and 512-600.
void ProblemsView::ReadSome(double budget_ms) {
  if (!Pending() || !log_) return;
  QElapsedTimer clock;
  clock.start();
  const size_t entries_before = list_.EntryCount();
  const ExecLogBuffer& buffer = log_->buffer();
  while (read_ < reported_) {
    const size_t to = std::min(reported_, read_ + kSlice);
    list_.Add(buffer, read_, to);
    read_ = to;
    if (budget_ms >= 0 && clock.nsecsElapsed() >= budget_ms * 1e6) break;
  }
  model_->Appended(list_.RowCount());
  // Compares entries, not rows, so a diagnostic of a kind the filter hides is still announced.
  if (list_.EntryCount() == entries_before) return;
  emit problemsChanged();
  if (!announced_) {
    // Set before the signal, so a slot that causes more reading can't trigger a second
    // announcement.
    announced_ = true;
    emit firstProblemArrived();
  }
}

void ProblemsView::SetKinds(unsigned mask) {
  const int current = CurrentRow();
  // Remembers the line, not the row: row numbers shift with the filter, and the model reset clears
  // the table's current row.
  const std::optional<size_t> line =
      current >= 0 ? std::optional<size_t>(RowLine(current)) : std::nullopt;
  model_->BeginReset();
  list_.SetKinds(mask);
  model_->EndReset(false);
  for (int i = 0; i < 3; ++i) {
    const LineKind kind = i == 0 ? LineKind::kError : i == 1 ? LineKind::kWarning : LineKind::kNote;
    // Here the switches follow the list, so their `toggled` signal is held back.
    const QSignalBlocker block(filters_[i]);
    filters_[i]->setChecked(list_.Kinds() & ProblemKindBit(kind));
  }
  if (line)
    if (std::optional<size_t> row = list_.RowOfLine(*line)) SetCurrentRow(static_cast<int>(*row));
  emit problemsChanged();
}

// A table can have a current cell without a selected row; that counts as none here.
int ProblemsView::CurrentRow() const {
  const QModelIndex index = table_->currentIndex();
  return index.isValid() && table_->selectionModel()->isRowSelected(index.row(), QModelIndex())
             ? index.row()
             : -1;
}

void ProblemsView::SetCurrentRow(int row) {
  const QModelIndex index = model_->index(row, kKindColumn);
  if (!index.isValid()) return;
  table_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Needed besides the signal, which doesn't fire when the row was already current.
  caret_at_select_ = log_ ? log_->CaretOffset() : 0;
  table_->scrollTo(index);
}

// `row` must be a shown one: the -1 of `CurrentRow` has to be ruled out first, as the cast would
// make it a huge index.
size_t ProblemsView::RowLine(int row) const {
  return list_.RowEntry(static_cast<size_t>(row)).line;
}

ProblemInfo ProblemsView::RowProblem(int row) const {
  const ProblemList::Entry entry = list_.RowEntry(static_cast<size_t>(row));
  return model_->Info(entry.line);
}

std::optional<int> ProblemsView::StepRow(bool forward, bool* wrapped) {
  CatchUp();
  *wrapped = false;
  if (!log_) return std::nullopt;
  const ExecLogBuffer& buffer = log_->buffer();
  const size_t caret = log_->CaretOffset();
  // Rows are known by the first buffer line of an output line, so a caret in a later piece of a
  // cut line is mapped back to that first one.
  const size_t caret_line = buffer.OutputLineSpan(buffer.LineOfOffset(caret)).first;
  // The caret at the log's very end is where the output left it: nothing chosen there.
  const bool at_end = caret >= buffer.ByteSize();
  std::optional<size_t> current;
  std::optional<size_t> from_line;
  const int row = CurrentRow();
  // Say the row was chosen with the caret at 900. While the caret is still there the step goes on
  // from the row; after a click on another line it starts from that line. With no row and the
  // caret at the end, neither start is given and `Step` gets both empty.
  if (row >= 0 && (at_end || caret == caret_at_select_ || RowLine(row) == caret_line))
    current = static_cast<size_t>(row);
  else if (!at_end)
    from_line = caret_line;
  std::optional<size_t> next = list_.Step(current, from_line, forward, wrapped);
  if (!next) return std::nullopt;
  return static_cast<int>(*next);
}

bool ProblemsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      const int row = CurrentRow();
      if (row >= 0) emit rowActivated(RowLine(row));
      // Enter is consumed even with no current row, so neither the table nor a parent acts on it.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace mrv
