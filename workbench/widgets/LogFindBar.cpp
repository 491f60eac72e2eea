/*
 * Incremental text search over the log, driven from a one-line bar. The typed text is turned into
 * a pattern in the bytes of the current code page, and that pattern serves both the search and the
 * match source the log view asks for ranges. A search runs in short slices, with a zero-interval
 * timer carrying it from one event-loop turn to the next while the log is long. A hit becomes the
 * log's selection, which is also where the next search sets out from. The log's owner must report
 * a reset, since the remembered match is a pair of byte offsets.
 */
#include "widgets/LogFindBar.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "core/codepage.h"
#include "core/log_text.h"
#include "platform/desktop_services.h"
#include "widgets/ExecLogView.h"

namespace mrv {

namespace {

/// One slice of a search: steps of this many bytes until this much time has gone, so an
/// event-loop turn stays well under a frame.
constexpr size_t kStepBytes = 256 * 1024;
constexpr qint64 kSliceMs = 6;
/// A selection longer than this is not taken as the text when the bar opens.
constexpr size_t kLongestTakenSelection = 1000;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

const char* const LogFindBar::kNotFound = "見つかりません";
const char* const LogFindBar::kWrappedToStart = "末尾まで検索したので、先頭から検索しました";
const char* const LogFindBar::kWrappedToEnd = "先頭まで検索したので、末尾から検索しました";
const char* const LogFindBar::kSearching = "検索中...";

LogFindBar::LogFindBar(ExecLogView* log, QWidget* parent) : QWidget(parent), log_(log) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);
  auto* label = new QLabel(U("検索："), this);
  FindText = new QLineEdit(this);
  FindText->setObjectName(QStringLiteral("FindText"));
  FindText->setMinimumWidth(200);
  label->setBuddy(FindText);

  find_next_ = new QAction(U("次を検索"), this);
  find_next_->setObjectName(QStringLiteral("FindNextAction"));
  find_next_->setShortcut(QKeySequence(Qt::Key_F3));
  find_next_->setToolTip(U("次を検索 (F3)"));
  find_prev_ = new QAction(U("前を検索"), this);
  find_prev_->setObjectName(QStringLiteral("FindPrevAction"));
  find_prev_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
  find_prev_->setToolTip(U("前を検索 (Shift+F3)"));
  // F3 and Shift+F3 act while the focus is in the bar or one of its children; adding the actions
  // to the bar is what ties the shortcuts to it.
  for (QAction* a : {find_next_, find_prev_}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
  connect(find_next_, &QAction::triggered, this, [this] { FindNext(); });
  connect(find_prev_, &QAction::triggered, this, [this] { FindPrevious(); });

  auto button = [this](const char* name, QAction* action) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
  };
  FindNextBtn = button("FindNextBtn", find_next_);
  FindPrevBtn = button("FindPrevBtn", find_prev_);
  FindCaseBox = new QCheckBox(U("大文字と小文字を区別"), this);
  FindCaseBox->setObjectName(QStringLiteral("FindCaseBox"));
  FindStatus = new QLabel(this);
  FindStatus->setObjectName(QStringLiteral("FindStatus"));
  FindCloseBtn = new QToolButton(this);
  FindCloseBtn->setObjectName(QStringLiteral("FindCloseBtn"));
  FindCloseBtn->setText(U("×"));
  FindCloseBtn->setToolTip(U("検索を閉じる (Esc)"));
  FindCloseBtn->setAutoRaise(true);

  row->addWidget(label);
  row->addWidget(FindText, 1);
  row->addWidget(FindNextBtn);
  row->addWidget(FindPrevBtn);
  row->addWidget(FindCaseBox);
  row->addWidget(FindStatus, 1);
  row->addWidget(FindCloseBtn);

  // textEdited fires for the user's typing but not for setText, so the text that Open fills in
  // starts no search.
  connect(FindText, &QLineEdit::textEdited, this, [this] { TextChanged(); });
  connect(FindCaseBox, &QCheckBox::toggled, this, [this] { TextChanged(); });
  connect(FindCloseBtn, &QToolButton::clicked, this, [this] { Close(); });
  FindText->installEventFilter(this);
  // Watching the log too lets Esc close the bar while the focus is in the log.
  log_->installEventFilter(this);

  slice_timer_.setSingleShot(true);
  slice_timer_.setInterval(0);
  connect(&slice_timer_, &QTimer::timeout, this, [this] { RunSlice(); });
  hide();
}

LogFindBar::~LogFindBar() {
  // The match source captures this, so it must not outlive the bar.
  if (log_) log_->SetMatchSource({});
}

void LogFindBar::Open() {
  const CodePage& cp = CodePage::Current();
  // Once open, the selection is the current match: the text stays as typed.
  if (isHidden() && log_->HasSelection() &&
      log_->SelectionEnd() - log_->SelectionStart() <= kLongestTakenSelection) {
    std::string taken = WrittenText(log_->buffer(), log_->SelectionStart(), log_->SelectionEnd());
    // The field holds a single line, so a selection spanning lines leaves the earlier text in
    // place.
    if (taken.find('\n') == std::string::npos)
      FindText->setText(QString::fromStdString(cp.ToUtf8(taken)));
  }
  show();
  FindText->setFocus();
  FindText->selectAll();
  UpdatePattern();
}

// A search still running is dropped without searchFinished. The text and the last match stay, so
// FindNext can resume after closing.
void LogFindBar::Close() {
  Stop();
  SetStatus("");
  hide();
  log_->SetMatchSource({});
  log_->setFocus();
}

void LogFindBar::FindNext() {
  if (FindText->text().isEmpty()) return Open();
  show();
  // Rebuilt on each call: Close removed the match source, and the code page may have changed since
  // the text was typed.
  UpdatePattern();
  Start(LogSearch::Direction::Forward, From(LogSearch::Direction::Forward), true);
}

void LogFindBar::FindPrevious() {
  if (FindText->text().isEmpty()) return Open();
  show();
  UpdatePattern();
  Start(LogSearch::Direction::Backward, From(LogSearch::Direction::Backward), true);
}

// The old offsets mean nothing in the new content. A running search is reported as ended without a
// match, because Stop itself emits nothing.
void LogFindBar::LogReset() {
  last_match_.reset();
  if (!search_) return;
  Stop();
  SetStatus("");
  emit searchFinished(false);
}

void LogFindBar::UpdatePattern() {
  const CodePage& cp = CodePage::Current();
  const std::string utf8 = FindText->text().toStdString();
  const std::string bytes = cp.FromUtf8(utf8);
  // A text with characters that the code page lacks cannot be in the log.
  if (utf8.empty() || cp.ToUtf8(bytes) != utf8) {
    pattern_.reset();
  } else {
    pattern_.emplace(bytes, FindCaseBox->isChecked(), cp);
  }
  // pattern_ is read when the view asks, not now; without a pattern no ranges are added.
  log_->SetMatchSource([this](size_t begin, size_t end, std::vector<LogRange>* out) {
    if (pattern_) MatchesIn(log_->buffer(), *pattern_, begin, end, out);
  });
}

void LogFindBar::TextChanged() {
  UpdatePattern();
  if (FindText->text().isEmpty()) {
    Stop();
    SetStatus("");
    return;
  }
  // Typing goes on from where the current match starts, so a longer text keeps it.
  // (From backward: the start of the selection or of the last match.)
  Start(LogSearch::Direction::Forward, From(LogSearch::Direction::Backward), false);
}

// With a match at bytes 10 to 12 selected, forward gives 12 and backward 10, so repeating a search
// moves past that match. TextChanged asks for 10 although it searches forward: "er" extended to
// "err" can then match at the same place.
size_t LogFindBar::From(LogSearch::Direction direction) const {
  const bool forward = direction == LogSearch::Direction::Forward;
  if (log_->HasSelection()) return forward ? log_->SelectionEnd() : log_->SelectionStart();
  // Output that arrived since the match put the caret at the end; the match is still there.
  if (last_match_ && log_->CaretOffset() >= log_->buffer().ByteSize() &&
      last_match_->second <= log_->buffer().ByteSize())
    return forward ? last_match_->second : last_match_->first;
  return log_->CaretOffset();
}

// Ends any earlier search, so at most one is active. The first slice runs right here, so
// searchFinished may be emitted before this returns.
void LogFindBar::Start(LogSearch::Direction direction, size_t from, bool beep_when_missing) {
  Stop();
  direction_ = direction;
  beep_when_missing_ = beep_when_missing;
  if (!pattern_) {
    SetStatus(kNotFound);
    if (beep_when_missing_) DesktopServices::Current().Beep();
    emit searchFinished(false);
    return;
  }
  search_.emplace(log_->buffer(), *pattern_, direction, from);
  RunSlice();
}

void LogFindBar::RunSlice() {
  if (!search_) return;
  QElapsedTimer clock;
  clock.start();
  LogSearch::State state;
  // The clock is read after a step, so each slice makes progress even if one step takes longer
  // than the limit.
  do {
    state = search_->Step(log_->buffer(), kStepBytes);
  } while (state == LogSearch::State::Running && clock.elapsed() < kSliceMs);
  if (state == LogSearch::State::Running) {
    SetStatus(kSearching);
    slice_timer_.start();
    return;
  }
  const bool found = state == LogSearch::State::Found;
  if (found) {
    const LogRange match = search_->match();
    const bool wrapped = search_->wrapped();
    log_->Select(match.first, match.second);
    // Kept apart from the selection, for From to use once arriving output has moved the caret to
    // the end.
    last_match_ = match;
    log_->ScrollCaretIntoView();
    SetStatus(!wrapped                                      ? ""
              : direction_ == LogSearch::Direction::Forward ? kWrappedToStart
                                                            : kWrappedToEnd);
  } else {
    SetStatus(kNotFound);
    if (beep_when_missing_) DesktopServices::Current().Beep();
  }
  // Cleared before the signal, so that a slot starting a new search does not have it wiped on
  // return.
  search_.reset();
  emit searchFinished(found);
}

void LogFindBar::Stop() {
  slice_timer_.stop();
  search_.reset();
}

void LogFindBar::SetStatus(const char* utf8) { FindStatus->setText(U(utf8)); }

bool LogFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Once the bar is hidden, Esc passes through to the log as usual.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && isVisible() &&
        (watched == log_ || watched == FindText)) {
      Close();
      return true;
    }
    if (watched == FindText && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      if (key->modifiers() & Qt::ShiftModifier)
        FindPrevious();
      else
        FindNext();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Reached by Esc from children the filter does not watch, such as the check box, when they leave
// the key unhandled.
void LogFindBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace mrv
