#include "platform/process_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/codepage.h"
#include "core/quoting.h"
#include "core/spawn.h"
#include "platform/dialog_service.h"

namespace mrv {

namespace {

bool DirectoryExists(const std::string& folder) {
  struct stat st;
  return !folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ReportStartFailure(int error) {
  std::string caption =
      CodePage::Current().FromUtf8("CreateProcess異常 (") + std::to_string(error) + ")";
  DialogService::Current().MessageBox(SysErrorMessage(error), caption, MsgIcon::Error,
                                      MsgButtons::Ok);
}

using Clock = std::chrono::steady_clock;

// After the quit has begun: a second stop, then the end of every wait.
constexpr auto kQuitSecondStop = std::chrono::milliseconds(3500);
constexpr auto kQuitGiveUp = std::chrono::milliseconds(4300);

bool g_quitting = false;
Clock::time_point g_quit_start;

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

// One program that a waited LaunchProcess waits for.
struct WaitedProgram {
  pid_t pid = -1;  // the started process (the terminal, in a terminal)
  int pidfd = -1;
  bool ended = false;
  int exit_code = -1;

  // In a terminal: "P<pid>\n" of the program inside, then its exit code.
  int status_fd = -1;
  bool status_eof = false;
  std::string status;

  // What a stop signals: the started process, or the program it reported.
  pid_t target = -1;
  int target_pidfd = -1;
  bool target_gone = false;
  int stops_wanted = 0;
  int stops_sent = 0;
  LaunchWatch* watch = nullptr;

  ~WaitedProgram() {
    if (watch) watch->program_ = nullptr;
    if (pidfd >= 0) close(pidfd);
    if (target_pidfd >= 0 && target_pidfd != pidfd) close(target_pidfd);
    if (status_fd >= 0) close(status_fd);
  }

  void Attach(LaunchWatch* given) {
    watch = given;
    given->program_ = this;
  }

  bool Reported() const { return !status.empty() && status[0] == 'P'; }
  // The exit code the terminal's program reported, if it did.
  std::optional<int> ReportedCode() const {
    size_t line_end = status.find('\n');
    if (!Reported() || line_end == std::string::npos || line_end + 1 >= status.size())
      return std::nullopt;
    return std::atoi(status.c_str() + line_end + 1);
  }
  bool Done() const { return ended && (status_fd < 0 || status_eof || ReportedCode().has_value()); }

  void CheckEnded() {
    if (ended) return;
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      ended = true;
      exit_code = ExitCodeFromStatus(st);
    } else if (r < 0 && errno != EINTR) {
      ended = true;
    }
  }

  void ReadStatus() {
    if (status_fd < 0 || status_eof) return;
    const bool had_pid = Reported() && status.find('\n') != std::string::npos;
    for (;;) {
      char buf[64];
      ssize_t n = read(status_fd, buf, sizeof buf);
      if (n > 0) {
        status.append(buf, static_cast<size_t>(n));
      } else if (n == 0) {
        status_eof = true;
        break;
      } else if (errno != EINTR) {
        break;
      }
    }
    if (!had_pid && Reported() && status.find('\n') != std::string::npos) {
      target = static_cast<pid_t>(std::atol(status.c_str() + 1));
      target_pidfd = target > 0 ? PidfdOpen(target) : -1;
      // Already gone: its number may be another process's by the time a stop comes.
      target_gone = target > 0 && target_pidfd < 0 && errno != ENOSYS;
      Deliver();
    }
  }

  void Signal(int signal) const {
    if (target_pidfd >= 0) {
      syscall(SYS_pidfd_send_signal, target_pidfd, signal, nullptr, 0);
    } else if (target > 0 && !target_gone && (target == pid ? !ended : true)) {
      kill(target, signal);
    }
  }

  void Deliver() {
    if (target <= 0) return;
    for (; stops_sent < stops_wanted; ++stops_sent) Signal(SIGTERM);
  }

  void Stop() {
    ++stops_wanted;
    // A terminal whose program has not reported itself yet is asked to close at quit.
    if (target <= 0 && g_quitting && !ended) kill(pid, SIGTERM);
    Deliver();
  }
};

bool LaunchWatch::Stop() {
  if (!program_) return false;
  program_->Stop();
  return true;
}

bool ApplicationQuitting() { return g_quitting; }

namespace {

// The watched waits, innermost last.
std::vector<WaitedProgram*>& Watched() {
  static std::vector<WaitedProgram*> list;
  return list;
}

void BeginQuit() {
  if (g_quitting) return;
  g_quitting = true;
  g_quit_start = Clock::now();
  for (WaitedProgram* w : Watched()) w->Stop();
}

// Waits in a nested event loop (every event of the workbench handled as it comes, nothing
// spinning) until the program has ended. False when the loop ended without that: the
// application is quitting.
bool WaitInEventLoop(WaitedProgram& w) {
  if (!QCoreApplication::instance() || w.Done()) return w.Done();
  QEventLoop loop;
  auto check = [&] {
    if (w.Done()) loop.quit();
  };
  std::unique_ptr<QSocketNotifier> end_notifier, status_notifier;
  QTimer timer;
  if (w.pidfd >= 0) {
    end_notifier = std::make_unique<QSocketNotifier>(w.pidfd, QSocketNotifier::Read);
    // Disabled at once: a handler may run a nested wait of its own before this loop resumes.
    QObject::connect(end_notifier.get(), &QSocketNotifier::activated, &loop, [&] {
      end_notifier->setEnabled(false);
      w.CheckEnded();
      check();
    });
  } else {
    // Kernels without pidfd: look every 20 ms, still from the event loop.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
      w.CheckEnded();
      check();
    });
    timer.start(20);
  }
  if (w.status_fd >= 0) {
    status_notifier = std::make_unique<QSocketNotifier>(w.status_fd, QSocketNotifier::Read);
    QObject::connect(status_notifier.get(), &QSocketNotifier::activated, &loop, [&] {
      w.ReadStatus();
      if (w.status_eof) status_notifier->setEnabled(false);
      check();
    });
  }
  loop.exec();
  return w.Done();
}

// The wait once the application quits: no event loop, a deadline. A watched program is
// stopped and every watched run's output drained until it ends or the time is up.
void WaitWhileQuitting(WaitedProgram& w) {
  BeginQuit();
  if (!w.watch) return;
  bool second_stop = false;
  std::set<int> drained;
  for (;;) {
    w.CheckEnded();
    w.ReadStatus();
    if (w.Done()) return;
    const auto now = Clock::now();
    if (now >= g_quit_start + kQuitGiveUp) return;
    if (!second_stop && now >= g_quit_start + kQuitSecondStop) {
      second_stop = true;
      for (WaitedProgram* other : Watched()) other->Stop();
    }
    std::vector<pollfd> fds;
    std::vector<std::function<void()>> actions;
    if (w.pidfd >= 0 && !w.ended) {
      fds.push_back({w.pidfd, POLLIN, 0});
      actions.push_back([&] { w.CheckEnded(); });
    }
    for (WaitedProgram* other : Watched()) {
      if (other->status_fd >= 0 && !other->status_eof) {
        fds.push_back({other->status_fd, POLLIN, 0});
        actions.push_back([other] { other->ReadStatus(); });
      }
      const int drain_fd = other->watch ? other->watch->drain_fd : -1;
      if (drain_fd >= 0 && other->watch->drain && !drained.count(drain_fd)) {
        fds.push_back({drain_fd, POLLIN, 0});
        actions.push_back([other] { other->watch->drain(); });
      }
    }
    auto next = second_stop ? g_quit_start + kQuitGiveUp : g_quit_start + kQuitSecondStop;
    int timeout = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1);
    if (w.pidfd < 0) timeout = std::min(timeout, 20);
    if (poll(fds.data(), fds.size(), timeout) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents) actions[i]();
      // A pipe whose writers are all gone and that holds nothing more stays "ready".
      if ((fds[i].revents & (POLLHUP | POLLIN)) == POLLHUP) drained.insert(fds[i].fd);
    }
  }
}

// The terminal emulator to run console programs in, or empty when none is installed.
// The terminal emulator is a program of the desktop, never a file of the project: TERMINAL as
// given when it holds a "/", else the absolute folders of PATH only.
std::string FindTerminal() {
  std::vector<std::string> names;
  if (const char* t = std::getenv("TERMINAL"); t && *t) names.push_back(t);
  names.push_back("x-terminal-emulator");
  names.push_back("xterm");
  const char* path_list = std::getenv("PATH");
  for (const auto& n : names) {
    if (n.find('/') != std::string::npos) {
      ProgramLookup found = FindProgram(n, "/", nullptr);
      if (found.error == 0) return found.path;
      continue;
    }
    std::string list = path_list ? path_list : "";
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string dir = list.substr(start, end - start);
      if (!dir.empty() && dir[0] == '/') {
        ProgramLookup found = FindProgram(dir + "/" + n, "/", nullptr);
        if (found.error == 0) return found.path;
      }
      start = end + 1;
    }
  }
  return "";
}

// Reaps a program started without wait, and tells ended_early of a failing end within the
// early window. Watches its pidfd, or polls where there is none.
void WatchEarlyEnd(pid_t pid, std::function<void(int)> ended_early) {
  struct Watcher : QObject {
    pid_t pid;
    int pidfd;
    Clock::time_point start = Clock::now();
    std::function<void(int)> told;
    QSocketNotifier* notifier = nullptr;
    QTimer* poll = nullptr;
    Watcher(pid_t p, std::function<void(int)> t)
        : pid(p), pidfd(PidfdOpen(p)), told(std::move(t)) {}
    ~Watcher() override {
      if (pidfd >= 0) close(pidfd);
    }
    void Check() {
      int st = 0;
      pid_t r = waitpid(pid, &st, WNOHANG);
      if (r == 0 || (r < 0 && errno == EINTR)) {
        // Past the window, a poll need not be quick any more.
        if (poll && Clock::now() - start > std::chrono::milliseconds(kEarlyEndWindowMs))
          poll->setInterval(1000);
        return;
      }
      if (notifier) notifier->setEnabled(false);
      if (poll) poll->stop();
      const bool early = Clock::now() - start <= std::chrono::milliseconds(kEarlyEndWindowMs);
      const int code = r == pid ? ExitCodeFromStatus(st) : 0;
      std::function<void(int)> call = std::move(told);
      deleteLater();
      if (r == pid && early && code != 0 && !g_quitting && call) call(code);
    }
  };
  auto* w = new Watcher(pid, std::move(ended_early));
  w->setParent(QCoreApplication::instance());
  if (w->pidfd >= 0) {
    w->notifier = new QSocketNotifier(w->pidfd, QSocketNotifier::Read, w);
    QObject::connect(w->notifier, &QSocketNotifier::activated, w, [w] { w->Check(); });
  } else {
    w->poll = new QTimer(w);
    w->poll->setInterval(50);
    QObject::connect(w->poll, &QTimer::timeout, w, [w] { w->Check(); });
    w->poll->start();
  }
}

}  // namespace

std::vector<std::string> TerminalHoldPrefix() {
  // date +%s%N gives nanoseconds; a shell without it counts the program as quick.
  const std::string script =
      "t=$(date +%s%N 2>/dev/null || echo 0); \"$@\"; s=$?; e=$(date +%s%N 2>/dev/null || echo 0); "
      "if [ \"$s\" -ne 0 ] || [ $((e - t)) -lt " +
      std::to_string(kTerminalHoldMs) +
      "000000 ]; then printf '\\n[%s: 終了コード %d] 何かキーを押すと閉じます' \"$1\" \"$s\"; "
      "stty -icanon -echo min 1 2>/dev/null; dd bs=1 count=1 >/dev/null 2>&1; fi; exit $s";
  return {"/bin/sh", "-c", script, "sh"};
}

std::string SysErrorMessage(int error) {
  std::string text = std::strerror(error);
  while (!text.empty() && std::strchr(" \t\r\n.", text.back())) text.pop_back();
  return CodePage::Current().FromUtf8(text);
}

void LaunchProcess(const std::string& command_line, const std::string& work_folder,
                   const std::optional<std::string>& environment_block, uint32_t& exit_code,
                   bool wait, const std::optional<std::string>& title, int pass_fd,
                   bool in_terminal, LaunchWatch* watch, std::function<void(int)> ended_early,
                   bool hold_terminal) {
  exit_code = 0;
  if (!DirectoryExists(work_folder)) {
    DialogService::Current().ShowMessage(CodePage::Current().FromUtf8("作業フォルダが不正です-->") +
                                         work_folder);
    return;
  }

  std::vector<std::string> args = SplitCommandLine(command_line);
  ProgramLookup program = args.empty() ? ProgramLookup{"", ENOENT}
                                       : FindProgram(args[0], work_folder, std::getenv("PATH"));
  if (program.error) {
    ReportStartFailure(program.error);
    return;
  }

  SpawnRequest req;
  req.program = program.path;
  req.argv = args;
  if (environment_block) req.environment = SplitEnvironmentBlock(*environment_block);
  req.work_folder = work_folder;
  if (pass_fd > 2) req.keep_fds.push_back(pass_fd);
  // A program whose early end is to be told stays a child until it ends; without an event
  // loop to watch it, it is detached as usual.
  const bool watch_end = !wait && ended_early && QCoreApplication::instance() && !g_quitting;
  req.detached = !wait && !watch_end;

  int null_fd = -1;
  if (!title) {
    null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    req.stdin_fd = req.stdout_fd = req.stderr_fd = null_fd;
  }

  // In a terminal a waited run learns the program's id and exit code through a pipe: the
  // terminal's own code says nothing about them. An inner shell reports its id and becomes
  // the program, so a stop reaches the program itself.
  int status_pipe[2] = {-1, -1};
  if (title && in_terminal) {
    std::string terminal = FindTerminal();
    if (terminal.empty()) {
      ReportStartFailure(ENOENT);
      return;
    }
    std::vector<std::string> targs{terminal, "-T", CodePage::Current().ToUtf8(*title), "-e"};
    if (wait && pipe2(status_pipe, O_CLOEXEC) == 0) {
      const std::string report = ">/dev/fd/" + std::to_string(status_pipe[1]);
      targs.insert(targs.end(),
                   {"/bin/sh", "-c",
                    "/bin/sh -c 'printf \"P%d\\n\" \"$$\" " + report +
                        "; exec \"$0\" \"$@\"' \"$0\" \"$@\"; printf %d \"$?\" " + report});
      req.keep_fds.push_back(status_pipe[1]);
    }
    if (hold_terminal && !wait) {
      const std::vector<std::string> hold = TerminalHoldPrefix();
      targs.insert(targs.end(), hold.begin(), hold.end());
    }
    targs.push_back(program.path);
    targs.insert(targs.end(), args.begin() + 1, args.end());
    req.program = terminal;
    req.argv = std::move(targs);
  }

  SpawnResult started = Spawn(req);
  if (null_fd >= 0) close(null_fd);
  if (status_pipe[1] >= 0) close(status_pipe[1]);
  if (started.pid < 0) {
    if (status_pipe[0] >= 0) close(status_pipe[0]);
    ReportStartFailure(started.error);
    return;
  }
  if (!wait) {
    if (watch_end) WatchEarlyEnd(started.pid, std::move(ended_early));
    return;
  }

  WaitedProgram w;
  w.pid = started.pid;
  w.pidfd = PidfdOpen(started.pid);
  w.status_fd = status_pipe[0];
  if (w.status_fd >= 0) {
    fcntl(w.status_fd, F_SETFL, O_NONBLOCK);
  } else {
    w.target = w.pid;
    w.target_pidfd = w.pidfd;
  }
  if (watch) {
    w.Attach(watch);
    Watched().push_back(&w);
  }
  struct Unlist {
    WaitedProgram* w;
    ~Unlist() {
      auto& list = Watched();
      list.erase(std::remove(list.begin(), list.end(), w), list.end());
    }
  } unlist{&w};

  if (!g_quitting) QCoreApplication::processEvents();  // the first dispatch comes first
  if (g_quitting || !WaitInEventLoop(w)) {
    if (QCoreApplication::instance()) {
      WaitWhileQuitting(w);
    } else {
      // Without an application object nothing quits: plain blocking waits.
      while (!w.Done()) {
        pollfd p[2] = {{w.pidfd >= 0 && !w.ended ? w.pidfd : -1, POLLIN, 0},
                       {w.status_eof ? -1 : w.status_fd, POLLIN, 0}};
        poll(p, 2, w.pidfd >= 0 ? -1 : 20);
        w.CheckEnded();
        w.ReadStatus();
      }
    }
  }
  if (!w.Done()) return;  // given up at quit; exit_code stays 0

  int code = w.exit_code;
  if (w.status_fd >= 0) {
    if (!w.Reported()) {
      // The terminal ended without running the program: it could not open its window.
      if (!g_quitting) ReportStartFailure(ENXIO);
      return;
    }
    if (std::optional<int> reported = w.ReportedCode()) code = *reported;
  }
  exit_code = static_cast<uint32_t>(code);
}

}  // namespace mrv
