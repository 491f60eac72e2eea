// The command runner of the main window: make, rebuild and any command through the process
// driver, the relay of its output into the execution log, and the environment page.
#include <fcntl.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/environment.h"
#include "core/line_assembler.h"
#include "core/mrv_error.h"
#include "core/option_format.h"
#include "core/quoting.h"
#include "core/text_case.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/process_launch.h"
#include "widgets/ExecLogView.h"
#include "widgets/qt_text.h"

using mrv::CpText;
using mrv::FromQt;
using mrv::ToQt;

namespace {

// Bytes taken from a relay pipe in one turn of the event loop: enough to keep up with a fast
// build, little enough that painting and input are never held up for long.
constexpr size_t kRelayBytesPerTurn = 128 * 1024;
constexpr size_t kRelayPipeSize = 1 << 20;
// A turn that empties the pipe after this much is part of a flood: the next read waits
// kFloodPauseMs, which the pipe's capacity holds many times over at the driver's speed.
constexpr size_t kFloodBytes = 4096;
constexpr int kFloodPauseMs = 2;
constexpr char kNoneChoice[] = "(None)";

}  // namespace

/// Everything the runner keeps between calls. A child of the window, so it lives as long.
class TMainForm::RunState : public QObject {
 public:
  explicit RunState(TMainForm* form)
      : QObject(form), form_(form), assembler([form](const mrv::LogBatch& lines) {
          if (form->ExecLog) form->ExecLog->AppendOutput(lines);
        }) {}

  /// Reads what a relay pipe holds, at most limit bytes, feeding every read to the assembler.
  /// Returns false at end of file (every writer has closed it). Adds the bytes read to *got.
  bool Pump(int fd, size_t limit, size_t* got = nullptr) {
    char buf[64 * 1024];
    size_t total = 0;
    while (total < limit) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        assembler.Feed(std::string_view(buf, static_cast<size_t>(n)));
        total += static_cast<size_t>(n);
        if (got) *got += static_cast<size_t>(n);
      } else if (n == 0) {
        return false;
      } else if (errno != EINTR) {
        return true;  // EAGAIN: nothing more for now
      }
    }
    return true;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress &&
        (watched == form_->EtcCmd || watched == form_->EtcCmd->lineEdit())) {
      bool consumed = false;
      mrv::RunHandler(
          [&] { consumed = form_->EtcCmdKeyPress(static_cast<QKeyEvent*>(event)->key()); });
      if (consumed) return true;
    }
    return QObject::eventFilter(watched, event);
  }

  TMainForm* form_;
  mrv::ComposedEnvironment env;
  mrv::LineAssembler assembler;
  bool filling_environment = false;
  /// One driver run waited for. The driver takes a stop once it has written its first byte
  /// (its handlers are in place before its banner); a stop asked for before that waits.
  struct Run {
    mrv::LaunchWatch* watch;
    bool heard = false;
    int stops_waiting = 0;
  };
  /// The driver runs waited for, innermost (the one the log shows) last.
  std::vector<Run> runs;
};

namespace {

/// One relay pipe for one run: the driver writes into its write end, the window reads the
/// read end whenever it has data. Closed on every way out of RunCommand.
class RelayPipe {
 public:
  /// on_heard runs once, after the first bytes have been read.
  RelayPipe(TMainForm::RunState* state, std::function<void()> on_heard)
      : state_(state), on_heard_(std::move(on_heard)) {
    if (::pipe2(fds_, O_CLOEXEC) != 0) throw mrv::MrvError("pipe: " + mrv::SysErrorMessage(errno));
    ::fcntl(fds_[0], F_SETFL, ::fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
    // A larger pipe lets the driver run ahead while the window paints.
    ::fcntl(fds_[1], F_SETPIPE_SZ, static_cast<int>(kRelayPipeSize));
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read);
    resume_ = new QTimer(notifier_);
    resume_->setSingleShot(true);
    resume_->setTimerType(Qt::PreciseTimer);
    QObject::connect(resume_, &QTimer::timeout, notifier_, [this] { notifier_->setEnabled(true); });
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
      size_t got = 0;
      if (!state_->Pump(fds_[0], kRelayBytesPerTurn, &got)) {
        notifier_->setEnabled(false);
      } else if (got >= kFloodBytes && got < kRelayBytesPerTurn) {
        // A flood that the window has caught up with: the driver fills the pipe for a moment
        // instead of waking the window at every one of its writes.
        notifier_->setEnabled(false);
        resume_->start(kFloodPauseMs);
      }
      if (got > 0 && on_heard_) std::exchange(on_heard_, nullptr)();
    });
  }
  ~RelayPipe() {
    delete notifier_;
    CloseWriteEnd();
    ::close(fds_[0]);
  }
  RelayPipe(const RelayPipe&) = delete;
  RelayPipe& operator=(const RelayPipe&) = delete;

  int write_fd() const { return fds_[1]; }
  int read_fd() const { return fds_[0]; }
  /// One turn's worth of what the pipe holds, outside the event loop.
  void PumpNow() { state_->Pump(fds_[0], kRelayBytesPerTurn); }

  /// After the driver has ended: takes everything still in the pipe. With the write end
  /// closed here too, reading ends at end of file. The pipe holds at most its capacity; should
  /// another process still hold the write end, what is there now is taken and no more.
  void Drain() {
    CloseWriteEnd();
    resume_->stop();
    notifier_->setEnabled(false);
    state_->Pump(fds_[0], 4 * kRelayPipeSize);
  }

 private:
  void CloseWriteEnd() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  TMainForm::RunState* state_;
  std::function<void()> on_heard_;
  int fds_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  QTimer* resume_ = nullptr;  ///< a child of notifier_
};

}  // namespace

void TMainForm::ConnectRunHandlers() {
  using mrv::ConnectHandler;
  run_state_ = new RunState(this);
  if (!ProcessEnvironmentSource) ProcessEnvironmentSource = mrv::ProcessEnvironment;
  for (QToolButton* b : {MakeBtn, ReBuildBtn})
    ConnectHandler(b, &QToolButton::clicked, this, [this, b] { MakeBtnClick(b); });
  ConnectHandler(EtcExecBtn, &QPushButton::clicked, this, [this] { MakeBtnClick(EtcExecBtn); });
  for (QAction* a : {MakeCmdMenu, BuildCmdMenu, EtcCommandMenu})
    ConnectHandler(a, &QAction::triggered, this, [this, a] { MakeBtnClick(a); });
  ConnectHandler(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  ConnectHandler(StopCmdMenu, &QAction::triggered, this, [this] { StopCmdMenuClick(); });
  ConnectHandler(StopBtn, &QToolButton::clicked, this, [this] { StopCmdMenuClick(); });
  connect(StopCmdMenu, &QAction::enabledChanged, StopBtn, &QToolButton::setEnabled);
  ConnectHandler(Environment, &QListWidget::itemClicked, this, [this] { EnvironmentClick(); });
  ConnectHandler(Environment, &QListWidget::currentRowChanged, this, [this] {
    if (!run_state_->filling_environment) EnvironmentClick();
  });
  // Enter on the focused button presses it (the second Enter after the any-command box).
  EtcExecBtn->setAutoDefault(true);
  EtcCmd->installEventFilter(run_state_);
  if (EtcCmd->lineEdit()) EtcCmd->lineEdit()->installEventFilter(run_state_);
  // The page shows the composition in its own case-blind order.
  Environment->setSortingEnabled(false);
}

void TMainForm::MakeBtnClick(QObject* sender) { RunCommand(sender->property("Tag").toInt()); }

// ---- Environment --------------------------------------------------------------------------

namespace {

// A line or entry the size rule refuses for its length alone is shown by its head: a widget
// given hundreds of megabytes would freeze the window and take gigabytes.
void AppendShown(std::string& shown, std::string_view text, bool cut) {
  if (!cut) {
    shown += text;
    return;
  }
  const mrv::CodePage& cp = mrv::CodePage::Current();
  size_t end = 0;
  while (end < text.size() && end < mrv::kEnvEntryLimit) end += cp.CharLength(text, end);
  shown += text.substr(0, end);
  shown += CpText("…");
}

}  // namespace

size_t TMainForm::ComposeEnvironment(const std::string& env_set_name) {
  mrv::ComposedEnvironment& env = run_state_->env;
  env.Clear();
  for (const std::string& e : ProcessEnvironmentSource()) env.Add(e);

  const mrv::AppSettings& s = Settings();
  mrv::MrvValues mrv{ProgramFolder, s.EditorProg, s.FilerProg,    s.Tool1Prog,
                     s.Tool2Prog,   s.Tool3Prog,  GetHomeFolder()};
  for (const std::string& e : mrv::MrvEntries(mrv)) env.PutEnvEntry(e);

  auto apply_section = [&](const std::string& name) {
    const std::vector<std::string>& lines = EnvDefinitionFile.ReadSectionValues(name);
    std::string shown;
    for (const std::string& line : lines) {
      if (!shown.empty()) shown += '\n';
      AppendShown(shown, line, line.size() >= mrv::kEnvEntryLimit);
    }
    EnvDetail->setPlainText(ToQt(shown));
    for (const std::string& line : lines) env.PutEnvEntry(line);
  };
  EnvDetail->clear();
  if (EnvDefinitionFile.SectionExists("COMMON")) apply_section("COMMON");
  EnvDetail->clear();
  if (!env_set_name.empty() && env_set_name != kNoneChoice &&
      EnvDefinitionFile.SectionExists(env_set_name))
    apply_section(env_set_name);

  const size_t size = env.BlockSize();
  EnvTotalSize->setText(ToQt(CpText("合計サイズ： ") + std::to_string(size)));

  run_state_->filling_environment = true;
  Environment->clear();
  QStringList items;
  items.reserve(static_cast<qsizetype>(env.size()));
  for (size_t i = 0; i < env.size(); ++i) {
    if (!env.IsCut(i)) {
      items.push_back(ToQt(env[i]));
      continue;
    }
    std::string shown;
    AppendShown(shown, env[i], true);
    items.push_back(ToQt(shown));
  }
  Environment->addItems(items);
  run_state_->filling_environment = false;
  return size;
}

bool TMainForm::EnvironmentFits() const { return run_state_->env.FitsLimit(); }

std::string TMainForm::MakeEnvironmentBlock() const {
  return run_state_->env.MakeEnvironmentBlock();
}

std::string TMainForm::ExpandEnvRefs(const std::string& text) const {
  return run_state_->env.ExpandEnvRefs(text);
}

void TMainForm::PutEnvEntry(const std::string& entry) { run_state_->env.PutEnvEntry(entry); }

std::vector<std::string> TMainForm::ComposedEntries() const { return run_state_->env.Entries(); }

void TMainForm::EnvironmentClick() {
  QListWidgetItem* item = Environment->currentItem();
  if (!item || !item->isSelected()) return;
  EnvDetail->setPlainText(item->text());
}

// ---- The run ------------------------------------------------------------------------------

void TMainForm::RunCommand(int kind) {
  mrv::DialogService& dialogs = mrv::DialogService::Current();
  if (!ApInfoEditBtn->isEnabled()) {
    dialogs.ShowMessage(CpText("プロジェクト編集中は実行できません"));
    return;
  }
  if (!ViewerBtn->isEnabled()) {
    dialogs.ShowMessage(CpText("実行ログのビューワ起動中は実行できません"));
    return;
  }
  // Every value of the project is taken now: a request handled during the confirmation or
  // the run (another open request, a hot key) may show another project in the fields.
  const std::string home = GetHomeFolder();
  const std::string caption = Caption();
  ComposeEnvironment(TextOf(EnvSelect));
  if (!EnvironmentFits()) {
    dialogs.ShowMessage(CpText(mrv::kEnvTooLargeMessage));
    return;
  }
  const std::string block = MakeEnvironmentBlock();

  std::string command;
  std::string label;
  if (kind == 1 || kind == 2) {
    command = mrv::FormatOption(TextOf(kind == 1 ? MakeCmd : BuildCmd), {TextOf(MakeFile)});
    SetTextOf(EtcCmd, command);
    label = CpText(kind == 1 ? "メイクコマンド" : "再構築コマンド");
  } else {
    command = TextOf(EtcCmd);
    const QString text = mrv::NameToQt(command);
    int found = -1;
    for (int i = 0; i < EtcCmd->count(); ++i) {
      if (mrv::SameText(mrv::NameFromQt(EtcCmd->itemText(i)), command)) {
        found = i;
        break;
      }
    }
    if (found > 0) EtcCmd->removeItem(found);
    if (found != 0) EtcCmd->insertItem(0, text);
    EtcCmd->setCurrentIndex(0);
    label = CpText("任意コマンド");
  }

  const std::string quoted = mrv::QuoteText(command);
  if (quoted == "\"\"") {
    dialogs.ShowMessage(CpText("コマンドが指定されていません"));
    return;
  }
  if (dialogs.MessageBox(quoted + "\r\r" + label + CpText("を実行します。"), caption,
                         mrv::MsgIcon::Question, mrv::MsgButtons::OkCancel) != mrv::MsgResult::Ok)
    return;

  SetStatusText(0, CpText("実行中"));
  PageControl1->setCurrentWidget(TabSheet2);
  ClearExecLog();
  if (ExecLog) ExecLog->setFocus();

  mrv::LaunchWatch watch;
  std::vector<RunState::Run>& runs = run_state_->runs;
  RelayPipe relay(run_state_, [this, &watch] {
    for (RunState::Run& run : run_state_->runs) {
      if (run.watch != &watch) continue;
      run.heard = true;
      for (; run.stops_waiting > 0; --run.stops_waiting) watch.Stop();
    }
  });
  // Only a run that gets as far as its driver is counted: a failure before it never ends one.
  BuildRunStarted(label, command);
  const std::string driver_line = mrv::QuoteText(ProgramFolder + "/runhost") + " " + quoted +
                                  " 1 " + std::to_string(relay.write_fd());
  const bool shown = Settings().ExecWindowDisp;
  uint32_t exit_code = 0;
  {
    // The stop reaches the driver through the watch; at quit the watch keeps the relay
    // drained so that the driver never blocks on it.
    watch.drain_fd = relay.read_fd();
    watch.drain = [&relay] { relay.PumpNow(); };
    runs.push_back({&watch});
    StopCmdMenu->setEnabled(true);
    struct Unlist {
      TMainForm* form;
      mrv::LaunchWatch* watch;
      ~Unlist() {
        auto& list = form->run_state_->runs;
        list.erase(std::find_if(list.begin(), list.end(),
                                [this](const RunState::Run& r) { return r.watch == watch; }));
        form->StopCmdMenu->setEnabled(!list.empty());
      }
    } unlist{this, &watch};
    mrv::LaunchProcess(driver_line, home, block, exit_code, true,
                       shown ? std::optional<std::string>(caption) : std::nullopt,
                       relay.write_fd(), shown, &watch);
  }

  SetStatusText(0, std::to_string(exit_code));
  if (ExecLog) ExecLog->setFocus();
  // Output relayed just before the end reaches the log before the completion steps.
  relay.Drain();
  BuildRunEnded(exit_code);
  // Closing the window during the run: the program ends, nothing more starts.
  if (mrv::ApplicationQuitting()) return;
  QCoreApplication::processEvents();

  const mrv::AppSettings& s = Settings();
  // The information sound after success, the default sound after failure: on this desktop
  // both are its bell.
  if (exit_code == 0) {
    if (s.ExecFinBeep) mrv::DesktopServices::Current().Beep();
  } else {
    if (s.ExecFinBeep) mrv::DesktopServices::Current().Beep();
    if (s.ViewerAuto) ViewerBtnClick();
  }
}

void TMainForm::StopCmdMenuClick() {
  // The innermost run first: it is the one the log shows, and an outer run cannot complete
  // before it anyway. Stopping it again reaches what left its group still holding its output.
  if (run_state_->runs.empty()) return;
  RunState::Run& run = run_state_->runs.back();
  if (run.heard) {
    run.watch->Stop();
  } else {
    ++run.stops_waiting;
  }
}

// ---- The log ------------------------------------------------------------------------------

void TMainForm::ClearExecLog() {
  if (ExecLog) ExecLog->ClearLog();
  run_state_->assembler.Reset();
}

void TMainForm::AppendOutputChar(unsigned char byte) {
  run_state_->assembler.AppendOutputChar(byte);
  run_state_->assembler.Deliver();
}

void TMainForm::FlushLogLine() {
  run_state_->assembler.FlushLogLine();
  run_state_->assembler.Deliver();
}

bool TMainForm::EtcCmdKeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  EtcExecBtn->setFocus(Qt::TabFocusReason);
  return true;
}

void TMainForm::SpeedButton1Click() {
  if (!ExecLog) return;
  ExecLog->PasteText(FromQt(QGuiApplication::clipboard()->text()));
}
