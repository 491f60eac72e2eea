#include "platform/process_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Runs a nested event loop until fd becomes readable, so every event of the workbench is
// handled as it comes while nothing spins. Without an application object, or once it is
// quitting (its loops then end at once), it just blocks.
void WaitReadable(int fd) {
  if (QCoreApplication::instance()) {
    QEventLoop loop;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    // Disabled at once: a handler may run a nested wait of its own before this loop resumes.
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
      notifier.setEnabled(false);
      loop.quit();
    });
    loop.exec();
  }
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// The exit code of our child pid, waiting in the event loop until it has ended.
int WaitForEnd(pid_t pid) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    WaitReadable(pidfd);
    close(pidfd);
    return WaitForChild(pid);
  }
  // Kernels without pidfd: look every 20 ms, still from the event loop.
  int status = 0;
  pid_t r = 0;
  QEventLoop loop;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (r == 0) r = waitpid(pid, &status, WNOHANG);
    if (r != 0 && !(r < 0 && errno == EINTR)) {
      timer.stop();
      loop.quit();
    }
  });
  timer.start(20);
  if (QCoreApplication::instance()) loop.exec();
  if (r == 0) return WaitForChild(pid);
  return r == pid ? ExitCodeFromStatus(status) : -1;
}

// The terminal emulator to run console programs in, or empty when none is installed.
std::string FindTerminal(const std::string& folder) {
  std::vector<std::string> names;
  if (const char* t = std::getenv("TERMINAL"); t && *t) names.push_back(t);
  names.push_back("x-terminal-emulator");
  names.push_back("xterm");
  for (const auto& n : names) {
    ProgramLookup found = FindProgram(n, folder, std::getenv("PATH"));
    if (found.error == 0) return found.path;
  }
  return "";
}

}  // namespace

std::string SysErrorMessage(int error) {
  std::string text = std::strerror(error);
  while (!text.empty() && std::strchr(" \t\r\n.", text.back())) text.pop_back();
  return CodePage::Current().FromUtf8(text);
}

void LaunchProcess(const std::string& command_line, const std::string& work_folder,
                   const std::optional<std::string>& environment_block, uint32_t& exit_code,
                   bool wait, const std::optional<std::string>& title, int pass_fd,
                   bool in_terminal) {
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
  req.detached = !wait;

  int null_fd = -1;
  if (!title) {
    null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    req.stdin_fd = req.stdout_fd = req.stderr_fd = null_fd;
  }

  // In a terminal a waited run learns the program's exit code through a pipe: the terminal's
  // own code says nothing about it.
  int status_pipe[2] = {-1, -1};
  if (title && in_terminal) {
    std::string terminal = FindTerminal(work_folder);
    if (terminal.empty()) {
      ReportStartFailure(ENOENT);
      return;
    }
    std::vector<std::string> targs{terminal, "-T", CodePage::Current().ToUtf8(*title), "-e"};
    if (wait && pipe2(status_pipe, O_CLOEXEC) == 0) {
      targs.insert(targs.end(),
                   {"/bin/sh", "-c",
                    "\"$0\" \"$@\"; printf %d \"$?\" >/dev/fd/" + std::to_string(status_pipe[1])});
      req.keep_fds.push_back(status_pipe[1]);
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
  if (!wait) return;

  QCoreApplication::processEvents();  // the first dispatch comes before the first wait
  int code = WaitForEnd(started.pid);
  if (status_pipe[0] >= 0) {
    std::string reported;
    fcntl(status_pipe[0], F_SETFL, O_NONBLOCK);
    for (;;) {
      char buf[32];
      ssize_t n = read(status_pipe[0], buf, sizeof buf);
      if (n > 0) {
        reported.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN && reported.empty()) {
        // The terminal handed the program to a server of its own: wait for its report.
        WaitReadable(status_pipe[0]);
        continue;
      }
      break;
    }
    close(status_pipe[0]);
    if (!reported.empty()) code = std::atoi(reported.c_str());
  }
  exit_code = static_cast<uint32_t>(code);
}

}  // namespace mrv
