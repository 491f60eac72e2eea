// End to end under a real X server with a window manager (openbox): the stop button clicked
// for real and Ctrl+Shift+F8 typed for real end a running command; a long build that ends
// while another program has the focus reaches a real notification daemon (dunst) on a D-Bus
// session of the test's own; with the daemon gone the run ends as ever, without a box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/dialog_service.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/private_bus.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace mrv::e2e;

// A program started for the test, ended with it.
class Child {
 public:
  Child(std::vector<std::string> args, const std::string& out_file = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { End(); }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

std::unique_ptr<Child> g_window_manager;
std::unique_ptr<mrv::test::PrivateBus> g_bus;

bool ServiceOnBus(const char* name) {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  return bus && bus->isServiceRegistered(QString::fromLatin1(name)).value();
}

long PidIn(const std::string& text) {
  std::smatch m;
  return std::regex_search(text, m, std::regex("pid=(\\d+)")) ? std::stol(m[1]) : -1;
}

bool Alive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0; }

class BuildNoticeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
    ASSERT_TRUE(g_window_manager && g_window_manager->pid() > 0) << "openbox did not start";
    ASSERT_TRUE(g_bus && !g_bus->address().empty()) << "dbus-daemon did not start";
    ASSERT_TRUE(OnPath("xdotool"));
    fs::create_symlink(mrv::test::StageDir() / "runhost", dir_.path() / "runhost");
    fs::create_directories(dir_.path() / "home");
    MainFormOptions options;
    options.program_path = dir_ / "Morvane";
    options.temp_folder = dir_.path().string();
    options.registry_file = dir_ / "Morvane.reg";
    form_ = std::make_unique<TMainForm>(options);
    Settings() = mrv::AppSettings();
    Settings().ExecFinBeep = false;
    TMainForm::SetTextOf(form_->WorkFolder, dir_ / "home/");
    TMainForm::SetTextOf(form_->ProjectName, "shapes");
    form_->SetCaption("shapes - MorvaneW");
    form_->show();
    ASSERT_TRUE(WaitFor([&] { return form_->windowHandle() && form_->windowHandle()->isExposed(); },
                        60000));
    ProcessEventsFor(300);
  }

  std::string Log() const { return form_->ExecLog->buffer().Text(); }
  std::string Win() const { return std::to_string(form_->winId()); }

  // Runs command; once its output names a pid, runs act(pid) once.
  void RunAndAct(const std::string& command, const std::function<void(long)>& act) {
    TMainForm::SetTextOf(form_->EtcCmd, command);
    QTimer timer;
    bool acted = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      long pid = PidIn(Log());
      if (acted || pid <= 0 || Log().find("\r\npid=") == std::string::npos) return;
      acted = true;
      act(pid);
    });
    timer.start(50);
    form_->RunCommand(3);
    EXPECT_TRUE(acted) << Log();
  }

  // The notification daemon, printing what it receives into daemon_out_.
  void StartDaemon() {
    daemon_ = std::make_unique<Child>(std::vector<std::string>{"dunst", "-print"}, daemon_out_);
    ASSERT_TRUE(WaitFor([] { return ServiceOnBus("org.freedesktop.Notifications"); }, 20000))
        << "dunst did not take the notification service";
  }
  std::string Received() const { return mrv::test::ReadFile(daemon_out_); }

  // Another program takes the focus, as when the user works elsewhere during a build.
  void FocusElsewhere() {
    if (!elsewhere_) {
      elsewhere_ = std::make_unique<Child>(
          std::vector<std::string>{"xterm", "-title", "elsewhere", "-geometry", "60x10+50+50"});
    }
    ASSERT_EQ(std::system("xdotool search --sync --name '^elsewhere$' windowactivate --sync "
                          ">/dev/null 2>&1"),
              0);
  }

  mrv::test::TempDir dir_;
  std::string daemon_out_ = dir_ / "dunst.out";
  mrv::ScriptedDialogService dialogs_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<Child> daemon_;
  std::unique_ptr<Child> elsewhere_;
};

TEST_F(BuildNoticeE2E, TheStopButtonClickedAndCtrlShiftF8TypedEndASleep) {
  struct Row {
    const char* how;
  } rows[] = {{"click"}, {"keys"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    EXPECT_FALSE(form_->StopBtn->isEnabled());
    long pid = -1;
    bool enabled = false;
    RunAndAct("sh -c \"echo pid=$$; exec sleep 30\"", [&](long p) {
      pid = p;
      enabled = form_->StopBtn->isEnabled();
      std::string command;
      if (std::string(r.how) == "click") {
        const QPoint at = form_->StopBtn->mapToGlobal(form_->StopBtn->rect().center());
        command = "xdotool windowactivate --sync " + Win() + " mousemove --sync " +
                  std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
      } else {
        command = "xdotool windowactivate --sync " + Win() + " key ctrl+shift+F8";
      }
      ASSERT_EQ(std::system(command.c_str()), 0);
    });
    EXPECT_TRUE(enabled);
    EXPECT_EQ(form_->StatusText(0), "143") << Log();
    EXPECT_NE(Log().find("\r\n(ExitCode = 143)\r\n"), std::string::npos) << Log();
    EXPECT_TRUE(WaitFor([&] { return !Alive(pid); }, 2000));
    EXPECT_FALSE(form_->StopBtn->isEnabled());
  }
}

// A real build by CMake and ninja: while it runs the bar shows the last "[n/m]" that the log
// holds; afterwards the panel keeps the time. The window's picture mid-build goes to the
// folder MORVANE_E2E_OUT names (if any).
TEST_F(BuildNoticeE2E, ARealNinjaBuildShowsHowFarItHasGot) {
  if (!OnPath("cmake") || !OnPath("ninja") || !OnPath("c++")) GTEST_SKIP() << "no cmake, ninja";
  const fs::path project = dir_.path() / "home/many";
  fs::create_directories(project);
  std::string lists = "cmake_minimum_required(VERSION 3.13)\nproject(many CXX)\nadd_library(many";
  for (int i = 0; i < 40; ++i) {
    const std::string name = "unit" + std::to_string(i) + ".cpp";
    // Each unit takes the compiler a moment, so the build lasts long enough to be watched.
    mrv::test::WriteFile(project / name,
                         "#include <map>\n#include <string>\nint f" + std::to_string(i) +
                             "(const std::string& s) { std::map<std::string, int> m; "
                             "return m[s]; }\n");
    lists += " " + name;
  }
  mrv::test::WriteFile(project / "CMakeLists.txt", lists + ")\n");
  TMainForm::SetTextOf(form_->EtcCmd,
                       "sh -c \"cd many && cmake -S . -B out -G Ninja >/dev/null && "
                       "cmake --build out -j 2\"");
  std::string bar_text, last_mark;
  bool pictured = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const std::string log = Log();
    std::string last;
    static const std::regex mark("\r\n\\[(\\d+)/(\\d+)\\] ");
    std::string total;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), mark); it != std::sregex_iterator();
         ++it) {
      last = (*it)[1];
      total = (*it)[2];
    }
    if (pictured || last.empty() || std::stoi(last) < 20 || std::stoi(last) >= std::stoi(total))
      return;
    pictured = true;
    last_mark = last + "/" + total;
    bar_text =
        form_->ProgressBar->isHidden() ? "(hidden)" : form_->ProgressBar->text().toStdString();
    if (const char* out = std::getenv("MORVANE_E2E_OUT")) {
      fs::create_directories(out);
      form_->grab().toImage().save(
          QString::fromStdString((fs::path(out) / "build_progress.png").string()));
    }
  });
  timer.start(10);
  form_->RunCommand(3);
  EXPECT_EQ(form_->StatusText(0), "0") << Log();
  ASSERT_TRUE(pictured) << Log();
  EXPECT_EQ(bar_text, last_mark);
  EXPECT_TRUE(form_->ProgressBar->isHidden());
  EXPECT_EQ(form_->ProgressTime->text().toStdString().rfind("経過 0:", 0), 0u);
}

TEST_F(BuildNoticeE2E, ALongBuildEndingBehindAnotherProgramReachesTheNotificationDaemon) {
  ASSERT_TRUE(OnPath("dunst"));
  ASSERT_TRUE(OnPath("xterm"));
  StartDaemon();
  Settings().ExecFinNotifySec = 1;
  // The user starts the build and goes to another program.
  TMainForm::SetTextOf(form_->EtcCmd, "sh -c \"echo building; sleep 1.5; exit 2\"");
  QTimer::singleShot(200, form_.get(), [&] { FocusElsewhere(); });
  form_->RunCommand(3);
  EXPECT_FALSE(form_->isActiveWindow());
  ASSERT_TRUE(WaitFor([&] { return Received().find("shapes") != std::string::npos; }, 10000))
      << Received();
  const std::string got = Received();
  // What dunst records of the notice it received.
  EXPECT_NE(got.find("appname: 'MorvaneW'"), std::string::npos) << got;
  EXPECT_NE(got.find("summary: 'shapes: 任意コマンドが失敗しました'"), std::string::npos) << got;
  EXPECT_NE(got.find("body: '実行戻り値: 2\n所要時間: 0:01'"), std::string::npos) << got;
  EXPECT_NE(got.find("urgency: CRITICAL"), std::string::npos) << got;  // a failed build
  EXPECT_NE(got.find("desktop_entry: 'morvane'"), std::string::npos) << got;

  // The user stays in the window: no notice.
  mrv::test::WriteFile(daemon_out_, "");
  ASSERT_EQ(std::system(("xdotool windowactivate --sync " + Win()).c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return form_->isActiveWindow(); }, 5000));
  TMainForm::SetTextOf(form_->EtcCmd, "sh -c \"sleep 1.2\"");
  form_->RunCommand(3);
  ProcessEventsFor(1500);
  EXPECT_EQ(Received().find("任意コマンド"), std::string::npos) << Received();

  // With the daemon gone there is nobody to tell: the run ends as ever, and no box shows.
  daemon_->End();
  ASSERT_TRUE(WaitFor([] { return !ServiceOnBus("org.freedesktop.Notifications"); }, 5000));
  dialogs_.Clear();
  TMainForm::SetTextOf(form_->EtcCmd, "sh -c \"sleep 1.2; exit 1\"");
  QTimer::singleShot(200, form_.get(), [&] { FocusElsewhere(); });
  form_->RunCommand(3);
  ProcessEventsFor(1000);
  EXPECT_EQ(form_->StatusText(0), "1");
  ASSERT_EQ(dialogs_.Texts().size(), 1u);  // the run's confirmation only
  EXPECT_NE(dialogs_.Texts()[0].find("を実行します。"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  mrv::CodePage::SetCurrent(mrv::CodePage::FromName("UTF-8"));
  // The notices go to a session bus of the test's own, never to the desktop the test runs on.
  mrv::test::TempDir bus_dir;
  g_bus = std::make_unique<mrv::test::PrivateBus>(bus_dir.path());
  setenv("DBUS_SESSION_BUS_ADDRESS", g_bus->address().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (bus_dir / "config").c_str(), 1);  // dunst's own defaults
  std::unique_ptr<QApplication> app;
  if (OnPath("Xvfb") && StartXvfb()) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    g_window_manager = std::make_unique<Child>(std::vector<std::string>{"openbox"});
    app = std::make_unique<QApplication>(argc, argv);
    // openbox manages the screen once it has set its check window on the root.
    WaitFor(
        [] {
          return std::system(
                     "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
                     "grep -q 'window id'") == 0;
        },
        20000);
  }
  int rc = RUN_ALL_TESTS();
  app.reset();
  g_window_manager.reset();
  StopXvfb();
  g_bus.reset();
  return rc;
}
