// The run's elapsed time and progress in the status bar, the stop button, and the desktop
// notice when a long run ends: real runs through the real driver, offscreen.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "core/mrv_error.h"
#include "core/quoting.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/desktop_notifier.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/hot_keys.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"

namespace {

namespace fs = std::filesystem;

// The logs of real builds, captured from the build tools.
const fs::path kCorpusLogs = fs::path(__FILE__).parent_path() / "../../tests/corpus/logs";

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mrv::test::EnsureApplication();
    fs::create_symlink(mrv::test::StageDir() / "runhost", dir_.path() / "runhost");
    home_ = dir_ / "home";
    fs::create_directories(home_);
    MainFormOptions options;
    options.program_path = dir_ / "Morvane";
    options.temp_folder = dir_.path().string();
    options.registry_file = dir_ / "Morvane.reg";
    form_ = std::make_unique<TMainForm>(options);
    form_->ProcessEnvironmentSource = [] { return std::vector<std::string>{"PATH=/usr/bin:/bin"}; };
    Settings() = mrv::AppSettings();
    Settings().ExecWindowDisp = false;
    Settings().ExecFinBeep = false;
    TMainForm::SetTextOf(form_->WorkFolder, home_ + "/");
    TMainForm::SetTextOf(form_->ProjectName, "app");
    QApplication::setActiveWindow(nullptr);
  }
  void TearDown() override {
    form_.reset();
    Settings() = mrv::AppSettings();
  }

  // Runs command as an any command; when the log holds `when`, runs then() once.
  void RunWhen(const std::string& command, const std::string& when, std::function<void()> then) {
    TMainForm::SetTextOf(form_->EtcCmd, command);
    QTimer timer;
    bool done = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (done || Log().find(when) == std::string::npos) return;
      done = true;
      then();
    });
    timer.start(20);
    form_->RunCommand(3);
    EXPECT_TRUE(done) << Log();
  }
  // A command that prints a file, then waits until the file `go` exists.
  std::string CatAndWait(const fs::path& file) const {
    return "sh -c \"cat '" + file.string() + "'; while [ ! -e '" + Go() +
           "' ]; do sleep 0.02; done\"";
  }
  std::string Go() const { return dir_ / "go"; }
  void Release() { mrv::test::WriteFile(Go(), ""); }

  std::string Log() const { return form_->ExecLog->buffer().Text(); }
  std::string Time() const { return form_->ProgressTime->text().toStdString(); }
  bool BarShown() const { return !form_->ProgressBar->isHidden(); }
  std::string BarText() const { return form_->ProgressBar->text().toStdString(); }

  mrv::test::TempDir dir_;
  std::string home_;
  mrv::ScriptedDialogService dialogs_;
  mrv::RecordingDesktopServices desktop_;
  mrv::RecordingHotKeys hot_keys_;
  mrv::RecordingDesktopNotifier notifier_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(ProgressTest, TheBarFollowsRecordedNinjaAndCMakeBuilds) {
  mrv::test::WriteFile(dir_ / "cut.log",
                       std::string(85, 'x') + " 3 of 7 done\n" + "ninja: no work to do.\n");
  struct Row {
    fs::path log;
    std::string last_line;  // the log holds it when the whole recording has arrived
    std::string text;       // what the bar says
    int value, maximum;
  } rows[] = {
      {kCorpusLogs / "cmake-ninja.log", "ninja: build stopped: cannot make progress", "2/4", 2, 4},
      {kCorpusLogs / "cmake-ninja-ja.log", "ninja: build stopped", "2/4", 2, 4},
      {kCorpusLogs / "cmake-make-c.log", "make: Leaving directory", "25%", 25, 100},
      // A reading after the 80-byte cut of its line.
      {dir_ / "cut.log", "no work to do", "3/7", 3, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.log.string());
    ASSERT_TRUE(fs::exists(r.log));
    fs::remove(Go());
    bool shown = false;
    RunWhen(CatAndWait(r.log), r.last_line, [&] {
      shown = BarShown();
      EXPECT_EQ(BarText(), r.text);
      EXPECT_EQ(form_->ProgressBar->value(), r.value);
      EXPECT_EQ(form_->ProgressBar->maximum(), r.maximum);
      EXPECT_EQ(Time().rfind("経過 0:0", 0), 0u) << Time();
      Release();
    });
    EXPECT_TRUE(shown);
    // After the run the panel keeps the time, not the bar.
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(Time().rfind("経過 0:0", 0), 0u) << Time();
  }
}

TEST_F(ProgressTest, NoReadingNoBarAndTheTimeCountsAndStays) {
  EXPECT_EQ(Time(), "");
  EXPECT_FALSE(BarShown());
  std::string during;
  bool bar_during = true;
  // The banner arrives at once; a second later the clock has moved on.
  RunWhen("sh -c \"echo started; sleep 2.5\"", "\r\nstarted", [&] {
    QTimer::singleShot(1300, form_.get(), [&] {
      during = Time();
      bar_during = BarShown();
    });
  });
  // At least 1.3 s after the start, before its end (a loaded machine may show it late).
  EXPECT_TRUE(during == "経過 0:01" || during == "経過 0:02") << during;
  EXPECT_FALSE(bar_during);
  EXPECT_EQ(Time(), "経過 0:02");
  EXPECT_FALSE(BarShown());
  // The next run starts from nothing.
  TMainForm::SetTextOf(form_->EtcCmd, "echo again");
  form_->RunCommand(3);
  EXPECT_EQ(Time(), "経過 0:00");
}

TEST_F(ProgressTest, ARunNestedInAnotherHasItsOwnBarThenTheOuterComesBack) {
  mrv::test::WriteFile(dir_ / "outer.log", "[3/10] Building outer.o\nouter waits\n");
  std::string inner_bar, after_inner;
  RunWhen(CatAndWait(dir_ / "outer.log"), "outer waits", [&] {
    EXPECT_EQ(BarText(), "3/10");
    TMainForm::SetTextOf(form_->EtcCmd, "sh -c \"echo '[ 40%] Built target inner'; sleep 0.3\"");
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (inner_bar.empty() && Log().find("\r\n[ 40%] Built target inner") != std::string::npos)
        inner_bar = BarText();
    });
    timer.start(5);
    form_->RunCommand(3);
    after_inner = BarText();
    EXPECT_TRUE(BarShown());
    Release();
  });
  EXPECT_EQ(inner_bar, "40%");
  EXPECT_EQ(after_inner, "3/10");
  EXPECT_FALSE(BarShown());
}

TEST_F(ProgressTest, ALongRunEndingBehindOtherWindowsIsNoticed) {
  // Another window of the desktop stands for the program the user works in meanwhile.
  QWidget other;
  other.setObjectName(QStringLiteral("Other"));
  other.show();
  form_->show();
  struct Row {
    const char* why;
    bool notify;
    int threshold;
    QWidget* active;  // the active window when the run ends
    const char* command;
    size_t notices;
  } rows[] = {
      {"long and not active", true, 0, &other, "sh -c \"sleep 0.6; exit 3\"", 1},
      {"the window is active", true, 0, form_.get(), "sh -c \"sleep 0.6; exit 3\"", 0},
      {"switched off", false, 0, &other, "sh -c \"sleep 0.6; exit 3\"", 0},
      {"shorter than the threshold", true, 10, &other, "sh -c \"sleep 0.6; exit 3\"", 0},
      {"just long enough", true, 1, &other, "sh -c \"sleep 1.1; exit 0\"", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    notifier_.notices.clear();
    Settings().ExecFinNotify = r.notify;
    Settings().ExecFinNotifySec = r.threshold;
    TMainForm::SetTextOf(form_->EtcCmd, r.command);
    QTimer::singleShot(100, form_.get(), [&] { QApplication::setActiveWindow(r.active); });
    form_->RunCommand(3);
    ASSERT_EQ(notifier_.notices.size(), r.notices);
  }
  const mrv::DesktopNotice& ok = notifier_.notices[0];
  EXPECT_EQ(ok.summary, "app: 任意コマンドが終了しました");
  EXPECT_EQ(ok.body, "実行戻り値: 0\n所要時間: 0:01");
  EXPECT_FALSE(ok.failed);

  notifier_.notices.clear();
  Settings().ExecFinNotifySec = 0;
  TMainForm::SetTextOf(form_->ProjectName, "");
  form_->SetCaption("MorvaneW");
  TMainForm::SetTextOf(form_->EtcCmd, "sh -c \"sleep 0.6; exit 3\"");
  QTimer::singleShot(100, form_.get(), [&] { QApplication::setActiveWindow(&other); });
  form_->RunCommand(3);
  ASSERT_EQ(notifier_.notices.size(), 1u);
  EXPECT_EQ(notifier_.notices[0].summary, "MorvaneW: 任意コマンドが失敗しました");
  EXPECT_EQ(notifier_.notices[0].body, "実行戻り値: 3\n所要時間: 0:00");
  EXPECT_TRUE(notifier_.notices[0].failed);
  // No box but the confirmations of the runs.
  for (const std::string& text : dialogs_.Texts())
    EXPECT_NE(text.find("を実行します。"), std::string::npos) << text;
}

TEST_F(ProgressTest, TheStopButtonIsEnabledWhileACommandRunsAndStopsIt) {
  QToolButton* stop = form_->StopBtn;
  EXPECT_EQ(stop->objectName(), QStringLiteral("StopBtn"));
  EXPECT_EQ(stop->text(), QStringLiteral("中止"));
  EXPECT_EQ(stop->toolTip(), QStringLiteral("コマンド中止(Ctrl+Pause, Ctrl+Shift+F8)"));
  // After the five buttons of the design.
  const QList<QAction*> bar = form_->ToolBar1->actions();
  ASSERT_FALSE(bar.isEmpty());
  EXPECT_EQ(form_->ToolBar1->widgetForAction(bar.back()), stop);
  EXPECT_EQ(form_->StopCmdMenu->shortcuts(),
            (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Pause),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8)}));
  EXPECT_FALSE(stop->isEnabled());
  bool enabled_while_running = false;
  RunWhen("sh -c \"echo sleeping; sleep 30\"", "\r\nsleeping", [&] {
    enabled_while_running = stop->isEnabled();
    stop->click();
  });
  EXPECT_TRUE(enabled_while_running);
  EXPECT_EQ(form_->StatusText(0), "143");
  EXPECT_FALSE(stop->isEnabled());
  stop->click();  // nothing runs: nothing happens
  EXPECT_EQ(form_->StatusText(0), "143");
}

TEST_F(ProgressTest, ARunThatCannotStartLeavesNoClockRunning) {
  // No descriptor left for the output's pipe: the run fails before its driver starts.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int next = dup(0);
  ASSERT_GE(next, 0);
  close(next);
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(next);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  TMainForm::SetTextOf(form_->EtcCmd, "echo never");
  bool failed = false;
  try {
    form_->RunCommand(3);
  } catch (const mrv::MrvError&) {
    failed = true;
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(failed);
  // The next run ends, and the panel keeps its time: nothing else is counting.
  TMainForm::SetTextOf(form_->EtcCmd, "echo again");
  form_->RunCommand(3);
  EXPECT_NE(Log().find("again"), std::string::npos) << Log();
  EXPECT_EQ(Time(), "経過 0:00");
  QTimer wait;
  wait.setSingleShot(true);
  wait.start(1300);
  while (wait.isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(Time(), "経過 0:00");
}

}  // namespace
