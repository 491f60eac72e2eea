// The elapsed time and progress of a run, and the desktop notice when a long run ends.
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/build_progress.h"
#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/desktop_notifier.h"
#include "platform/process_launch.h"
#include "widgets/ExecLogView.h"
#include "widgets/qt_text.h"

using mrv::CpText;
using mrv::ToQt;
using Clock = std::chrono::steady_clock;

namespace {

// A progress mark sits at the start of a line or near it: the rest of a very long output line
// is not read.
constexpr size_t kReadLimit = 4096;

// "m:ss", or "h:mm:ss" from an hour on.
std::string FormatElapsed(Clock::duration elapsed) {
  const long long total = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  char buf[48];
  if (h > 0) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", m, s);
  }
  return buf;
}

// The bar shows a reading, or hides without one. Counts beyond the bar's int range are shown
// in proportion.
void ShowReading(QProgressBar* bar, const std::optional<mrv::BuildProgress>& reading) {
  if (!reading) {
    bar->hide();
    return;
  }
  const mrv::BuildProgress& p = *reading;
  const uint64_t scale = p.total > 1000000000u ? p.total / 1000000000u + 1 : 1;
  bar->setRange(0, static_cast<int>(p.total / scale));
  bar->setValue(static_cast<int>(p.done / scale));
  bar->setFormat(p.form == mrv::BuildProgress::Form::Percent
                     ? QStringLiteral("%1%").arg(p.done)
                     : QStringLiteral("%1/%2").arg(p.done).arg(p.total));
  bar->show();
}

}  // namespace

class TMainForm::ProgressState : public QObject {
 public:
  explicit ProgressState(TMainForm* form) : QObject(form) {}

  /// One run of RunCommand: nested runs stack up, the innermost is the one the log shows.
  struct Run {
    Clock::time_point started;
    std::string project;  ///< the project shown when it started (code-page bytes)
    std::string label;    ///< "メイクコマンド", ...
    std::optional<mrv::BuildProgress> progress;
  };
  std::vector<Run> runs;
  /// The output line being put together from the pieces the 80-byte assembly cut it into.
  mrv::OutputLineJoiner joiner{kReadLimit};
  /// Fires just after the shown run's next whole second.
  QTimer tick;

  /// The elapsed time of the innermost run into time, and the tick set for its next second.
  void ShowElapsed(QLabel* time) {
    const Clock::duration elapsed = Clock::now() - runs.back().started;
    time->setText(ToQt(CpText("経過 ") + FormatElapsed(elapsed)));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    tick.start(static_cast<int>(1000 - ms % 1000) + 5);
  }
};

void TMainForm::ConnectProgress() {
  progress_state_ = new ProgressState(this);
  ProgressPanel->setToolTip(QStringLiteral("コマンドの経過時間と進み具合"));
  ProgressTime = new QLabel(ProgressPanel);
  ProgressTime->setObjectName(QStringLiteral("ProgressTime"));
  // Room for times up to an hour, so the bar does not move with every new digit.
  ProgressTime->setMinimumWidth(
      ProgressTime->fontMetrics().horizontalAdvance(QStringLiteral("経過 00:00")));
  ProgressBar = new QProgressBar(ProgressPanel);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setFixedWidth(130);
  ProgressBar->setMaximumHeight(14);
  ProgressBar->setTextVisible(true);
  ProgressBar->hide();
  if (auto* layout = qobject_cast<QHBoxLayout*>(ProgressPanel->layout())) {
    layout->addWidget(ProgressTime);
    layout->addWidget(ProgressBar);
  }

  ProgressState* state = progress_state_;
  state->tick.setSingleShot(true);
  state->tick.setTimerType(Qt::PreciseTimer);
  connect(&state->tick, &QTimer::timeout, this, [this, state] {
    if (!state->runs.empty()) state->ShowElapsed(ProgressTime);
  });
  if (!ExecLog) return;
  connect(ExecLog, &mrv::ExecLogView::logReset, this, [state] { state->joiner.Reset(); });
  connect(ExecLog, &mrv::ExecLogView::linesAdded, this, [this, state](size_t first, size_t end) {
    if (state->runs.empty()) return;
    const mrv::ExecLogBuffer& buffer = ExecLog->buffer();
    std::optional<mrv::BuildProgress> latest;
    state->joiner.Add(buffer, first, end, [&latest](size_t, size_t, std::string_view text) {
      if (std::optional<mrv::BuildProgress> p = mrv::ReadBuildProgress(text.substr(0, kReadLimit)))
        latest = p;
    });
    if (!latest || latest == state->runs.back().progress) return;
    state->runs.back().progress = latest;
    ShowReading(ProgressBar, latest);
  });
}

void TMainForm::BuildRunStarted(const std::string& label, const std::string&) {
  ProgressState* state = progress_state_;
  state->runs.push_back({Clock::now(), TextOf(ProjectName), label, std::nullopt});
  state->joiner.Reset();
  state->ShowElapsed(ProgressTime);
  ProgressBar->hide();
}

void TMainForm::BuildRunEnded(uint32_t exit_code) {
  ProgressState* state = progress_state_;
  if (state->runs.empty()) return;
  const ProgressState::Run run = state->runs.back();
  state->runs.pop_back();
  state->joiner.Reset();
  const Clock::duration took = Clock::now() - run.started;
  const std::string elapsed = FormatElapsed(took);

  if (state->runs.empty()) {
    // The panel keeps the time the run took.
    state->tick.stop();
    ProgressTime->setText(ToQt(CpText("経過 ") + elapsed));
    ProgressBar->hide();
  } else {
    // Back to the run that the finished one was nested in.
    state->ShowElapsed(ProgressTime);
    ShowReading(ProgressBar, state->runs.back().progress);
  }

  // The notice: a long run ended while the user works in another program. Not while the
  // program is being closed: the user has just been here.
  if (mrv::ApplicationQuitting()) return;
  const mrv::AppSettings& s = Settings();
  if (!s.ExecFinNotify) return;
  if (took < std::chrono::seconds(s.ExecFinNotifySec)) return;
  // The user is here: in this window, or in a box of ours in front of it.
  QWidget* active = QApplication::activeWindow();
  if (active && (active == window() || active == QApplication::activeModalWidget())) return;
  const mrv::CodePage& cp = mrv::CodePage::Current();
  mrv::DesktopNotice notice;
  const std::string project = run.project.empty() ? Caption() : run.project;
  notice.summary = cp.ToUtf8(project + ": " + run.label) +
                   (exit_code == 0 ? "が終了しました" : "が失敗しました");
  notice.body = "実行戻り値: " + std::to_string(exit_code) + "\n所要時間: " + elapsed;
  notice.failed = exit_code != 0;
  mrv::DesktopNotifier::Current().Notify(notice);
}
