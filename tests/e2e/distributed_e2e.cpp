// End to end under a real X server: the distributed example is built from the main window
// through two real distccd daemons on free localhost ports (F8 typed for real), in plain and in
// pump mode and with ccache in front; the warning that came back from a host reaches the log
// whole and a real double-click on it opens the stand-in editor at the local file's line; the
// stop button, clicked for real in the middle of a slow distributed build, ends the local
// clients at once and leaves no process behind. Icecream is built through its scheduler and
// one daemon where the daemon can run as the test's user.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include "core/codepage.h"
#include "core/make_directories.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/dialog_service.h"
#include "tests/e2e/e2e_main.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"
#include "widgets/qt_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace mrv::e2e;
using Clock = std::chrono::steady_clock;

const char kWarning[] =
    "lib/table.c:17:23: warning: comparison of integer expressions of different signedness: "
    "'int' and 'size_t' {aka 'long unsigned int'} [-Wsign-compare]";

fs::path SourceExamples() { return fs::path(MORVANE_SOURCE_DIR) / "examples"; }

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

bool PortInUse(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool used = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return used;
}

// A program started in a process group of its own, ended with its group.
struct Daemon {
  pid_t pid = -1;
  fs::path log;
  ~Daemon() { Stop(); }
  /// The daemons' compilers speak as the example's builds do (the hosts' locale decides).
  void Start(const std::vector<std::string>& argv) {
    std::vector<std::string> env_strings = {"LC_ALL=C"};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("LC_ALL=", 0) != 0) env_strings.push_back(*e);
    std::vector<char*> env;
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), env.data());
    posix_spawnattr_destroy(&attr);
  }
  void Stop() {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  bool WaitForLog(const std::string& text, int ms = 10000) const {
    for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
      if (mrv::test::ReadFile(log).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  size_t Count(const std::string& text) const {
    const std::string all = mrv::test::ReadFile(log);
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }
};

struct Proc {
  long pid;
  long ppid;
  std::string comm;
};

std::map<long, Proc> Processes() {
  std::map<long, Proc> all;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    const long pid = std::atol(e->d_name);
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) continue;
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (state == "Z") continue;
    all[pid] = {pid, ppid, text.substr(open + 1, close - open - 1)};
  }
  if (proc) closedir(proc);
  return all;
}

bool HasEnvironmentEntry(long pid, const std::string& entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  for (std::string e; std::getline(in, e, '\0');)
    if (e == entry) return true;
  return false;
}

// The live processes of this machine that a build of home left (every one of them carries the
// composed environment, MRVHOME included, wherever it was reparented), and the compiles that
// the daemons run for it (their children); the daemons' own processes are left out.
struct Left {
  std::vector<Proc> local;
  std::vector<Proc> on_daemons;
};
Left ProcessesOf(const fs::path& home, const std::set<long>& daemons) {
  const std::map<long, Proc> all = Processes();
  std::string mrvhome = home.string();
  if (mrvhome.size() > 1 && mrvhome.back() == '/') mrvhome.pop_back();
  Left left;
  for (const auto& [pid, p] : all) {
    if (daemons.count(pid) || p.comm == "distccd" || p.comm == "iceccd") continue;
    bool under_daemon = false;
    for (long up = p.ppid, hops = 0; up > 1 && hops < 64 && !under_daemon; ++hops) {
      under_daemon = daemons.count(up) > 0;
      auto it = all.find(up);
      if (it == all.end()) break;
      up = it->second.ppid;
    }
    if (under_daemon)
      left.on_daemons.push_back(p);
    else if (HasEnvironmentEntry(pid, "MRVHOME=" + mrvhome) ||
             HasEnvironmentEntry(pid, "MRVHOME=" + mrvhome + "/"))
      left.local.push_back(p);
  }
  return left;
}

std::string Names(const std::vector<Proc>& ps) {
  std::string s;
  for (const Proc& p : ps) s += std::to_string(p.pid) + ":" + p.comm + " ";
  return s;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Everything a test of the distributed example needs: a program folder with the staged
// programs, the example catalogue, environment file and project, and the main window on it.
class DistributedE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
    ASSERT_TRUE(OnPath("distcc") && OnPath("distccd")) << "distcc is installed by the set-up";
    ASSERT_TRUE(OnPath("xdotool"));
    // Daemons that drop to another user (when the test runs as root) must reach their files.
    chmod(dir_.path().c_str(), 0755);
    prog_ = dir_.path() / "prog";
    home_ = prog_ / "examples" / "distributed";
    fs::create_directories(prog_ / "tools");
    fs::create_directories(prog_ / "examples");
    fs::create_symlink(mrv::test::StageDir() / "tools" / "lineleap", prog_ / "tools" / "lineleap");
    fs::create_symlink(mrv::test::StageDir() / "runhost", prog_ / "runhost");
    fs::copy(SourceExamples() / "projects" / "distributed", home_, fs::copy_options::recursive);
    fs::copy_file(SourceExamples() / "Morvane.ini", prog_ / "Morvane.ini");
    records_ = dir_ / "editor.log";
    setenv("MRV_RECORD_FILE", records_.c_str(), 1);
    fs::create_directories(dir_.path() / "distcc");
    setenv("DISTCC_DIR", (dir_ / "distcc").c_str(), 1);
    setenv("CCACHE_DIR", (dir_ / "ccache").c_str(), 1);
    daemon_files_ = dir_.path() / "daemons";
    fs::create_directories(daemon_files_);
    chmod(daemon_files_.c_str(), 01777);
  }

  // The example environment file with its hosts lists pointed at the test's daemons (one slot
  // each, so that two compiles at once go to both).
  void WriteEnvironmentFile(int port_a, int port_b) {
    std::string env = mrv::test::ReadFile(SourceExamples() / "Morvane.env");
    for (const auto& [from, port] : {std::pair{"127.0.0.1:3632/4", port_a}, {"127.0.0.1:3633/4", port_b}}) {
      ASSERT_NE(env.find(from), std::string::npos);
      env = ReplaceAll(env, from, "127.0.0.1:" + std::to_string(port) + "/1");
    }
    mrv::test::WriteFile(prog_ / "Morvane.env", env);
  }

  void StartDistccd(Daemon& d, int port, const std::string& name) {
    d.log = daemon_files_ / (name + ".log");
    mrv::test::WriteFile(d.log, "");
    chmod(d.log.c_str(), 0666);
    std::vector<std::string> argv = {"distccd",      "--daemon", "--no-detach",
                                     "--allow",      "127.0.0.1", "--listen",
                                     "127.0.0.1",    "--port",   std::to_string(port),
                                     "--log-file",   d.log.string(), "--log-level",
                                     "info",         "--jobs",   "2"};
    if (geteuid() == 0) argv.insert(argv.end(), {"--user", "nobody"});
    d.Start(argv);
    ASSERT_TRUE(d.WaitForLog("listening on")) << mrv::test::ReadFile(d.log);
  }

  void OpenWindow() {
    MainFormOptions options;
    options.program_path = (prog_ / "Morvane").string();
    options.temp_folder = dir_.path().string();
    options.registry_file = dir_ / "Morvane.reg";
    form_ = std::make_unique<TMainForm>(options);
    Settings().EditorProg = mrv::test::RecorderPath().string();
    Settings().EditorOpt = "+%d %s";
    Settings().ExecWindowDisp = false;
    Settings().ViewerAuto = false;
    Settings().ExecFinBeep = false;
    form_->resize(1100, 750);
    form_->show();
    for (int i = 0; i < 3000 && !(form_->windowHandle() && form_->windowHandle()->isExposed()); ++i)
      ProcessEventsFor(20);
    ProcessEventsFor(300);
  }

  void SelectProject(const std::string& name) {
    form_->ApTree->setCurrentItem(form_->AllNode);
    form_->ApTreeClick();
    for (int i = 0; i < form_->ApView->count(); ++i) {
      QListWidgetItem* item = form_->ApView->item(i);
      if (mrv::FromQt(item->text()) != name) continue;
      form_->ApView->setCurrentItem(item);
      form_->ApViewClick();
      ASSERT_EQ(TMainForm::TextOf(form_->ProjectName), name);
      return;
    }
    FAIL() << "no project " << name;
  }

  // Waits for the run to end: the status panel shows its exit code.
  std::string WaitForExitCode(int seconds = 120) {
    for (auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
      ProcessEventsFor(50);
      if (form_->StopCmdMenu->isEnabled()) continue;
      const std::string s = form_->StatusText(0);
      if (!s.empty() && s != mrv::CpText("実行中")) return s;
    }
    return "(still running)";
  }

  // The log line where the example's warning starts, after checking that it is there whole.
  size_t WarningLine() {
    const mrv::ExecLogBuffer& log = form_->ExecLog->buffer();
    for (size_t i = 0; i < log.LineCount(); ++i) {
      if (log.Line(i).rfind("lib/table.c:17:", 0) != 0) continue;
      EXPECT_TRUE(log.IsCut(i)) << "the warning is longer than a log line";
      EXPECT_EQ(mrv::LogOutputLine(log, i), kWarning);
      return i;
    }
    ADD_FAILURE() << "no warning in the log:\n" << log.Text();
    return 0;
  }

  // A real double-click on log line `line`; returns the editor's record.
  mrv::test::Recording DoubleClick(size_t line) {
    const mrv::ExecLogBuffer& log = form_->ExecLog->buffer();
    form_->ExecLog->SetCaretToLineStart(form_->ExecLog->DisplayLineOfOffset(log.LineStart(line)));
    form_->ExecLog->ScrollCaretIntoView();
    form_->ExecLog->SetCaretOffset(0);
    ProcessEventsFor(200);
    const size_t before = mrv::test::ReadRecordings(records_).size();
    QPoint local = form_->ExecLog->PointOfOffset(log.LineStart(line) + 4) +
                   QPoint(2, form_->ExecLog->LineHeight() / 2);
    QPoint global = form_->ExecLog->viewport()->mapToGlobal(local);
    const std::string click = "xdotool mousemove --sync " + std::to_string(global.x()) + " " +
                              std::to_string(global.y()) + " click --repeat 2 --delay 60 1";
    EXPECT_EQ(std::system(click.c_str()), 0);
    std::vector<mrv::test::Recording> recs;
    for (int i = 0; i < 500 && recs.size() <= before; ++i) {
      ProcessEventsFor(40);
      recs = mrv::test::ReadRecordings(records_);
    }
    if (recs.size() <= before) {
      ADD_FAILURE() << "no editor started";
      return {};
    }
    return recs.back();
  }

  void ExpectJumpToWarning(const mrv::test::Recording& rec) {
    ASSERT_EQ(rec.args.size(), 2u);
    EXPECT_EQ(rec.args[0], "+17");
    EXPECT_EQ(fs::canonical(fs::path(rec.cwd) / rec.args[1]), fs::canonical(home_ / "lib/table.c"));
  }

  void ClickWidget(QWidget* w) {
    const QPoint global = w->mapToGlobal(w->rect().center());
    const std::string click = "xdotool mousemove --sync " + std::to_string(global.x()) + " " +
                              std::to_string(global.y()) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
  }

  void TypeKey(const char* key) {
    // The key goes to the window under the pointer (no window manager gives the focus).
    const QPoint global = form_->mapToGlobal(form_->rect().center());
    const std::string move = "xdotool mousemove --sync " + std::to_string(global.x()) + " " +
                             std::to_string(global.y());
    ASSERT_EQ(std::system(move.c_str()), 0);
    form_->activateWindow();
    ProcessEventsFor(200);
    ASSERT_EQ(std::system((std::string("xdotool key ") + key).c_str()), 0);
  }

  mrv::test::TempDir dir_;
  fs::path prog_, home_, daemon_files_;
  std::string records_;
  std::unique_ptr<TMainForm> form_;
  mrv::ScriptedDialogService dialogs_;
};

TEST_F(DistributedE2E, BuildsThroughTwoDaemonsJumpsFromTheirWarningAndStops) {
  Daemon a, b;
  const int port_a = FreePort(), port_b = FreePort();
  ASSERT_NO_FATAL_FAILURE(StartDistccd(a, port_a, "hostA"));
  ASSERT_NO_FATAL_FAILURE(StartDistccd(b, port_b, "hostB"));
  ASSERT_NO_FATAL_FAILURE(WriteEnvironmentFile(port_a, port_b));
  OpenWindow();
  ASSERT_NO_FATAL_FAILURE(SelectProject("distributed"));
  EXPECT_EQ(TMainForm::TextOf(form_->MakeCmd), "make -f%s -j8");

  form_->SetStatusText(0, "");
  // The make as the user starts it: F8 (the confirmation is answered by the dialog service).
  ASSERT_NO_FATAL_FAILURE(TypeKey("F8"));
  ASSERT_EQ(WaitForExitCode(), "0") << form_->ExecLog->buffer().Text();
  const std::string text = form_->ExecLog->buffer().Text();
  EXPECT_NE(text.find("distcc gcc -Wall -Wextra -O2 -Ilib -Iutil -Isrc -c lib/table.c"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("failed to distribute"), std::string::npos) << text;
  // Every compile ran on one of the two hosts (that both had some is checked over the
  // example's builds below: one build's five compiles may all fit the first host's slot).
  EXPECT_EQ(a.Count("COMPILE_OK") + b.Count("COMPILE_OK"), 5u);
  EXPECT_TRUE(fs::exists(home_ / "wordcount"));
  ExpectJumpToWarning(DoubleClick(WarningLine()));

  // Pump mode: the sources go to the hosts with their headers.
  const size_t before_pump = a.Count("COMPILE_OK") + b.Count("COMPILE_OK");
  ASSERT_NO_FATAL_FAILURE(SelectProject("distributed-pump"));
  EXPECT_EQ(TMainForm::TextOf(form_->BuildCmd), "distcc-pump make -f%s -j8 -B");
  form_->RunCommand(2);
  ASSERT_EQ(WaitForExitCode(), "0") << form_->ExecLog->buffer().Text();
  EXPECT_EQ(a.Count("COMPILE_OK") + b.Count("COMPILE_OK"), before_pump + 5);
  ExpectJumpToWarning(DoubleClick(WarningLine()));

  // ccache in front of distcc: the first rebuild sends the compiles out, the second is served
  // from the cache, with its warning.
  if (OnPath("ccache")) {
    ASSERT_NO_FATAL_FAILURE(SelectProject("distributed-ccache"));
    const size_t before_cache = a.Count("COMPILE_OK") + b.Count("COMPILE_OK");
    form_->RunCommand(2);
    ASSERT_EQ(WaitForExitCode(), "0") << form_->ExecLog->buffer().Text();
    EXPECT_EQ(a.Count("COMPILE_OK") + b.Count("COMPILE_OK"), before_cache + 5);
    form_->RunCommand(2);
    ASSERT_EQ(WaitForExitCode(), "0") << form_->ExecLog->buffer().Text();
    EXPECT_EQ(a.Count("COMPILE_OK") + b.Count("COMPILE_OK"), before_cache + 5);
    ExpectJumpToWarning(DoubleClick(WarningLine()));
  }

  // The example's compiles (plain, pump, ccache) went to both hosts.
  for (const Daemon* d : {&a, &b}) {
    const std::string log = mrv::test::ReadFile(d->log);
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(COMPILE_OK .* (src|lib|util)/\w+\.c)")))
        << log;
  }

  // A slow distributed build, stopped by a real click on the stop button while the hosts
  // compile and further clients wait for a slot.
  ASSERT_NO_FATAL_FAILURE(SelectProject("distributed"));
  TMainForm::SetTextOf(form_->EtcCmd, "make -f distributed.mak -j8 heavy");
  const std::set<long> daemons = {a.pid, b.pid};
  bool clicked = false;
  Clock::time_point stopped;
  std::vector<Proc> at_stop;
  QTimer::singleShot(0, form_.get(), [&] {
    for (auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end && !clicked;) {
      ProcessEventsFor(50);
      Left below = ProcessesOf(home_, daemons);
      size_t clients = 0;
      for (const Proc& p : below.local) clients += p.comm == "distcc";
      if (clients >= 3 && !below.on_daemons.empty()) {
        at_stop = below.local;
        ClickWidget(form_->StopBtn);
        stopped = Clock::now();
        clicked = true;
      }
    }
  });
  form_->RunCommand(3);
  ASSERT_TRUE(clicked) << "no distributed compiles seen";
  const double stop_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - stopped).count();
  EXPECT_NE(WaitForExitCode(5), "0");
  EXPECT_LT(stop_ms, 4000) << "the run did not end soon after the stop";
  // The local clients end at once (a loaded machine may take a moment to tear them down);
  // what the hosts were compiling ends with them.
  Left left = ProcessesOf(home_, daemons);
  const Clock::time_point ended = Clock::now();
  while (!left.local.empty() && Clock::now() - ended < std::chrono::seconds(1)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = ProcessesOf(home_, daemons);
  }
  EXPECT_TRUE(left.local.empty()) << Names(left.local) << " of " << Names(at_stop);
  const Clock::time_point drain_start = Clock::now();
  for (auto end = Clock::now() + std::chrono::seconds(30);
       Clock::now() < end && !(left.local.empty() && left.on_daemons.empty());) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    left = ProcessesOf(home_, daemons);
  }
  EXPECT_TRUE(left.local.empty() && left.on_daemons.empty())
      << Names(left.local) << Names(left.on_daemons);
  std::printf(
      "stop: run ended %.0f ms after the click; %zu local processes were running; the hosts' "
      "compiles were gone %.0f ms later\n",
      stop_ms, at_stop.size(),
      std::chrono::duration<double, std::milli>(Clock::now() - drain_start).count());
}

// Icecream: the scheduler and one daemon of the test's own, where the daemon can run as this
// user (it needs root for its compile environments) and no other daemon holds its port.
TEST_F(DistributedE2E, BuildsThroughIcecream) {
  mrv::test::WriteFile(prog_ / "Morvane.env", mrv::test::ReadFile(SourceExamples() / "Morvane.env"));
  OpenWindow();
  ASSERT_NO_FATAL_FAILURE(SelectProject("distributed-icecc"));
  form_->ComposeEnvironment(TMainForm::TextOf(form_->EnvSelect));
  std::vector<std::string> entries = form_->ComposedEntries();
  auto has = [&](const std::string& e) {
    return std::find(entries.begin(), entries.end(), e) != entries.end();
  };
  EXPECT_TRUE(has("CC=icecc gcc"));
  EXPECT_TRUE(has("CFLAGS=-Wall -Wextra -O2"));
  if (!OnPath("icecc") || !OnPath("iceccd") || !OnPath("icecc-scheduler"))
    GTEST_SKIP() << "icecream is not installed: its environment set is checked only";
  if (geteuid() != 0 || PortInUse(10245))
    GTEST_SKIP() << "iceccd cannot run as this user (or another one runs): environment only";

  Daemon scheduler, iceccd;
  const int port = FreePort();
  scheduler.log = daemon_files_ / "scheduler.log";
  iceccd.log = daemon_files_ / "iceccd.log";
  const std::string net = "mrvtest" + std::to_string(getpid());
  scheduler.Start({"icecc-scheduler", "-p", std::to_string(port), "-n", net, "-l",
                   scheduler.log.string(), "-vv"});
  ASSERT_TRUE(scheduler.WaitForLog("scheduler ready")) << mrv::test::ReadFile(scheduler.log);
  iceccd.Start({"iceccd", "-n", net, "-s", "127.0.0.1:" + std::to_string(port), "-l",
                iceccd.log.string(), "-vvv", "-m", "2", "-b", (daemon_files_ / "icecc-envs").string(), "-N",
                "mrvtest"});
  ASSERT_TRUE(iceccd.WaitForLog("Connected to scheduler", 30000))
      << mrv::test::ReadFile(iceccd.log);

  form_->RunCommand(2);
  ASSERT_EQ(WaitForExitCode(180), "0") << form_->ExecLog->buffer().Text();
  EXPECT_EQ(iceccd.Count("handle_job_done"), 5u) << mrv::test::ReadFile(iceccd.log);
  ExpectJumpToWarning(DoubleClick(WarningLine()));
}

}  // namespace

int main(int argc, char** argv) { return mrv::e2e::RunTestsOnXvfb(argc, argv); }
