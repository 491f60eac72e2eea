// End to end under a real X server: a running command is stopped by Ctrl+Break typed for
// real (xdotool), and a driver shown in a real terminal (xterm) ends its build on Ctrl+C
// typed into that terminal or on the stop; a terminal that cannot open is a failed start.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/dialog_service.h"
#include "tests/e2e/e2e_main.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using namespace mrv::e2e;

// Fields of /proc/PID/stat after the command name: state is [0], the group [2], the
// terminal's foreground group [5]. Empty once the process is gone; zombies count as gone.
std::vector<std::string> StatFields(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return {};
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  if (fields.empty() || fields[0] == "Z") return {};
  return fields;
}

std::set<long> GroupMembers(long group) {
  std::set<long> members;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    long pid = std::atol(e->d_name);
    std::vector<std::string> f = pid > 0 ? StatFields(pid) : std::vector<std::string>{};
    if (f.size() > 2 && std::stol(f[2]) == group) members.insert(pid);
  }
  if (proc) closedir(proc);
  return members;
}

long PidIn(const std::string& text) {
  std::smatch m;
  return std::regex_search(text, m, std::regex("pid=(\\d+)")) ? std::stol(m[1]) : -1;
}

class RunStopE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
    ASSERT_TRUE(OnPath("xdotool"));
    fs::create_symlink(mrv::test::StageDir() / "runhost", dir_.path() / "runhost");
    fs::create_directories(dir_.path() / "home");
    MainFormOptions options;
    options.program_path = dir_ / "Morvane";
    options.temp_folder = dir_.path().string();
    options.registry_file = dir_ / "Morvane.reg";
    form_ = std::make_unique<TMainForm>(options);
    Settings().ExecWindowDisp = false;
    Settings().ViewerAuto = false;
    TMainForm::SetTextOf(form_->WorkFolder, dir_ / "home/");
    form_->SetCaption("stop - MorvaneW");
    form_->resize(900, 600);
    form_->show();
    for (int i = 0; i < 3000 && !(form_->windowHandle() && form_->windowHandle()->isExposed()); ++i)
      ProcessEventsFor(20);
    ProcessEventsFor(200);
  }

  std::string Log() const { return form_->ExecLog->buffer().Text(); }

  // Runs command; once its output names a pid, runs act(pid) once.
  void RunAndAct(const std::string& command, const std::function<void(long)>& act) {
    TMainForm::SetTextOf(form_->EtcCmd, command);
    QTimer timer;
    bool acted = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      long pid = PidIn(Log());
      if (acted || pid <= 0) return;
      acted = true;
      act(pid);
    });
    timer.start(50);
    form_->RunCommand(3);
    EXPECT_TRUE(acted) << Log();
  }

  mrv::test::TempDir dir_;
  mrv::ScriptedDialogService dialogs_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(RunStopE2E, CtrlBreakTypedForRealStopsTheCommand) {
  EXPECT_FALSE(form_->StopCmdMenu->isEnabled());
  long group = -1;
  RunAndAct("sh -c \"echo pid=$$; sleep 30 & sleep 30\"", [&](long pid) {
    group = pid;
    const std::string win = std::to_string(form_->winId());
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + win + " key ctrl+Pause").c_str()), 0);
  });
  EXPECT_EQ(form_->StatusText(0), "143") << Log();
  EXPECT_NE(Log().find("\r\n(ExitCode = 143)\r\n"), std::string::npos) << Log();
  EXPECT_EQ(GroupMembers(group), std::set<long>{});
  EXPECT_FALSE(form_->StopCmdMenu->isEnabled());
}

TEST_F(RunStopE2E, ADriverShownInXtermEndsOnCtrlCInTheTerminalOrOnStop) {
  ASSERT_TRUE(OnPath("xterm"));
  setenv("TERMINAL", "xterm", 1);
  Settings().ExecWindowDisp = true;
  struct Row {
    const char* how;
    const char* status;
  } rows[] = {{"ctrl+c", "130"}, {"stop", "143"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.how);
    long group = -1;
    long foreground = -1;
    RunAndAct("sh -c \"echo pid=$$; sleep 30\"", [&](long pid) {
      group = pid;
      std::vector<std::string> f = StatFields(pid);
      if (f.size() > 5) foreground = std::stol(f[5]);
      if (std::string(r.how) == "stop") {
        form_->StopCmdMenu->trigger();
        return;
      }
      // As a user types it: not in the instant the shell starts its job (a shell that catches
      // SIGINT may lose a Ctrl+C then).
      usleep(300000);
      std::string find = "xdotool search --sync --onlyvisible --name '^stop - MorvaneW$'";
      std::string keys = "for w in $(" + find + "); do [ $w != " + std::to_string(form_->winId()) +
                         " ] && xdotool windowfocus --sync $w key ctrl+c; done";
      ASSERT_EQ(std::system(keys.c_str()), 0);
    });
    EXPECT_EQ(foreground, group);  // the build is the terminal's foreground group
    EXPECT_EQ(form_->StatusText(0), r.status) << Log();
    EXPECT_NE(Log().find(std::string("\r\n(ExitCode = ") + r.status + ")\r\n"), std::string::npos)
        << Log();
    EXPECT_EQ(GroupMembers(group), std::set<long>{});
    EXPECT_TRUE(dialogs_.Texts().size() == 1u) << "only the run's confirmation";
    dialogs_.Clear();
  }
  unsetenv("TERMINAL");
}

TEST_F(RunStopE2E, ATerminalThatCannotOpenIsAFailedStart) {
  ASSERT_TRUE(OnPath("xterm"));
  setenv("TERMINAL", "xterm", 1);
  Settings().ExecWindowDisp = true;
  // The build's environment names a display that does not exist: xterm cannot open.
  form_->ProcessEnvironmentSource = [] {
    return std::vector<std::string>{"PATH=/usr/bin:/bin", "DISPLAY=:9999"};
  };
  TMainForm::SetTextOf(form_->EtcCmd, "echo never");
  form_->RunCommand(3);
  unsetenv("TERMINAL");
  ASSERT_EQ(dialogs_.shown().size(), 2u);
  EXPECT_EQ(dialogs_.shown()[1].caption, "CreateProcess異常 (6)");
  EXPECT_EQ(dialogs_.shown()[1].text, "No such device or address");
  EXPECT_EQ(form_->StatusText(0), "0");
  EXPECT_EQ(Log(), "");
}

}  // namespace

int main(int argc, char** argv) { return mrv::e2e::RunTestsOnXvfb(argc, argv); }
