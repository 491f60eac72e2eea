#include "runhost/driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/quoting.h"
#include "core/spawn.h"

namespace mrv {

namespace {

constexpr char kBanner[] =
    "Runhost Driver  Version 1.00\n"
    "Fenwarde: runs one command and relays its output\n"
    "\n";

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Writes every byte; waits while a non-blocking descriptor is full. False when the descriptor
// is no longer usable (reader gone, descriptor closed).
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

// The stop, kept where the signal handlers reach it. The group is the run's process group
// (the child's pid) from the start of the child until it has been waited for; its id cannot
// be given to another group before that.
volatile sig_atomic_t g_group = 0;
volatile sig_atomic_t g_stops = 0;
int g_wake_fd = -1;  // write end of the main loop's wake-up pipe

// A stop (SIGTERM, SIGINT, SIGHUP): the first sends SIGTERM to the group and arms the grace
// period; every further one sends SIGKILL, and the main loop also ends whatever still holds
// the output pipe.
void OnStop(int) {
  const int saved = errno;
  const int count = g_stops + 1;
  g_stops = count;
  const pid_t group = g_group;
  if (group > 0) {
    if (count == 1) {
      kill(-group, SIGTERM);
      kill(-group, SIGCONT);  // a stopped job (Ctrl+Z in its terminal) must see it
      alarm(kStopGraceSeconds);
    } else {
      kill(-group, SIGKILL);
    }
  }
  if (g_wake_fd >= 0) {
    ssize_t n = write(g_wake_fd, "s", 1);
    (void)n;
  }
  errno = saved;
}

void OnGraceOver(int) {
  const pid_t group = g_group;
  if (group > 0) kill(-group, SIGKILL);
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGALRM}) sigaddset(&set, s);
  return set;
}

// Handlers for the stop signals. SIGINT and SIGHUP that the driver was started with ignored
// (a background job, nohup) stay ignored.
void InstallStopHandlers() {
  struct sigaction act;
  std::memset(&act, 0, sizeof act);
  act.sa_mask = StopSignals();
  act.sa_flags = SA_RESTART;
  act.sa_handler = OnStop;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old;
    if (s != SIGTERM && sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &act, nullptr);
  }
  act.sa_handler = OnGraceOver;
  sigaction(SIGALRM, &act, nullptr);
}

// Sets the run's group for the handlers; a stop that came before the child was started is
// forwarded now.
void SetGroup(pid_t group) {
  sigset_t set = StopSignals(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  g_group = group;
  if (group > 0 && g_stops > 0) {
    kill(-group, g_stops == 1 ? SIGTERM : SIGKILL);
    if (g_stops == 1) {
      kill(-group, SIGCONT);
      alarm(kStopGraceSeconds);
    }
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// After the child has ended (not yet waited for): a stopped run's group loses whatever is
// left of it; then the handlers forget the group.
void EndGroup(pid_t group) {
  sigset_t set = StopSignals(), old;
  sigprocmask(SIG_BLOCK, &set, &old);
  if (g_stops > 0) kill(-group, SIGKILL);
  g_group = 0;
  alarm(0);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void KillPipeHolders(int pipe_fd) {
  struct stat own;
  if (fstat(pipe_fd, &own) != 0) return;
  const std::string target = "pipe:[" + std::to_string(own.st_ino) + "]";
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end || pid == self) continue;
    // Held from before its descriptors are looked at, so that the signal can only reach the
    // process looked at, never one that took its number after it ended.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (pidfd < 0 && errno != ENOSYS) continue;  // gone
    const std::string fd_dir = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (!fds) {  // another user's process, or gone
      if (pidfd >= 0) close(pidfd);
      continue;
    }
    bool holds = false;
    while (dirent* f = readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      char link[64];
      ssize_t n = readlinkat(dirfd(fds), f->d_name, link, sizeof link - 1);
      if (n > 0 && target.compare(0, std::string::npos, link, static_cast<size_t>(n)) == 0) {
        holds = true;
        break;
      }
    }
    closedir(fds);
    if (holds) {
      if (pidfd >= 0) {
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
      } else {
        kill(static_cast<pid_t>(pid), SIGKILL);  // a kernel without pidfd
      }
    }
    if (pidfd >= 0) close(pidfd);
  }
  closedir(proc);
}

long ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (negative) {
      value = value < (LONG_MIN + digit) / 10 ? LONG_MIN : value * 10 - digit;
    } else {
      value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
    }
  }
  return value;
}

DriverArgs ReadDriverArgs(int argc, const char* const* argv) {
  DriverArgs args;
  if (argc < 2 || !argv[1]) return args;
  args.has_command = true;
  args.command = argv[1];
  if (argc >= 3 && argv[2]) args.flags = ReadNumber(argv[2]);
  if (argc >= 4 && argv[3]) {
    if (args.flags & kRelayToWindow) {
      long fd = ReadNumber(argv[3]);
      if (fd > 0 && fd <= INT_MAX) args.relay_fd = static_cast<int>(fd);
    } else {
      args.output_file = argv[3];
    }
  }
  return args;
}

bool IsNullDevice(int fd) {
  struct stat own, null_device;
  return fstat(fd, &own) == 0 && stat("/dev/null", &null_device) == 0 &&
         own.st_dev == null_device.st_dev && own.st_ino == null_device.st_ino;
}

Relay::Relay(int file_fd, int relay_fd) : file_fd_(file_fd), relay_fd_(relay_fd) {
  if (relay_fd_ >= 0) {
    // A number that names no open descriptor is no relay, whatever the driver opens later
    // under that number.
    int flags = fcntl(relay_fd_, F_GETFD);
    if (flags >= 0) {
      fcntl(relay_fd_, F_SETFD, flags | FD_CLOEXEC);
    } else {
      relay_fd_ = -1;
    }
  }
}

void Relay::relayText(std::string_view text) {
  if (text.empty()) return;
  if (!console_echo_off_) WriteAll(1, text.data(), text.size());
  // Piecewise through a fixed buffer: the driver's memory does not grow with a long text.
  char out[4096];
  for (size_t off = 0; off < text.size() && (file_fd_ >= 0 || relay_fd_ >= 0);) {
    size_t take = std::min(text.size() - off, sizeof out);
    const char* src = text.data() + off;
    off += take;
    size_t n = take;
    if (std::memchr(src, '\r', take)) {
      n = 0;
      for (size_t i = 0; i < take; ++i)
        if (src[i] != '\r') out[n++] = src[i];
      src = out;
    }
    // A file that fails once (full disk, I/O error) gets nothing more: no gap inside it.
    if (file_fd_ >= 0 && !WriteAll(file_fd_, src, n)) {
      file_failed_ = true;
      file_fd_ = -1;
    }
    if (relay_fd_ >= 0) {
      if (src != out) std::memcpy(out, src, n);
      for (char* p = out; (p = static_cast<char*>(std::memchr(p, '\n', out + n - p))); ++p)
        *p = '\r';
      if (!WriteAll(relay_fd_, out, n)) relay_fd_ = -1;
    }
  }
}

int runCaptured(Relay& relay, const std::string& command) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return -1;
  }
  g_wake_fd = wake[1];
  if (IsNullDevice(1)) relay.SetConsoleEchoOff();

  std::vector<std::string> argv = SplitCommandLine(command);
  ProgramLookup program =
      argv.empty() ? ProgramLookup{"", ENOENT} : FindProgram(argv[0], "", std::getenv("PATH"));
  SpawnResult child{-1, program.error};
  // In the foreground of a terminal the command's group takes the terminal over, so that
  // Ctrl+C typed there reaches the command.
  const bool hand_over_terminal = isatty(0) && tcgetpgrp(0) == getpgrp();
  if (program.error == 0) {
    SpawnRequest req;
    req.program = program.path;
    req.argv = std::move(argv);
    req.stdout_fd = req.stderr_fd = pipe_fds[1];
    req.new_process_group = true;
    if (hand_over_terminal) req.foreground_tty = 0;
    child = Spawn(req);
  }
  if (child.pid > 0) SetGroup(child.pid);
  bool closed = close(pipe_fds[1]) == 0;
  if (child.pid <= 0) {
    close(pipe_fds[0]);
    g_wake_fd = -1;
    close(wake[0]);
    close(wake[1]);
    return -1;
  }

  char buffer[256];
  int stops_seen = 0;
  pollfd fds[2] = {{pipe_fds[0], POLLIN, 0}, {wake[0], POLLIN, 0}};
  // The output is read without blocking and the loop waits in poll only when the pipe is
  // empty, so a flood costs one system call per read.
  fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
  for (;;) {
    // A stop beyond the first also reaches processes that left the group and still hold the
    // output open.
    const int stops = g_stops;
    if (stops >= 2 && stops != stops_seen) KillPipeHolders(pipe_fds[0]);
    stops_seen = stops;
    ssize_t n = read(pipe_fds[0], buffer, 250);
    if (n > 0) {
      relay.relayText(std::string_view(buffer, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) break;
    if (poll(fds, 2, -1) > 0 && fds[1].revents) {
      while (read(wake[0], buffer, sizeof buffer) > 0) {
      }
    }
  }
  if (close(pipe_fds[0]) != 0) closed = false;

  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  EndGroup(child.pid);
  if (hand_over_terminal && tcgetpgrp(0) == child.pid) tcsetpgrp(0, getpgrp());
  int code = WaitForChild(child.pid);
  g_wake_fd = -1;
  close(wake[0]);
  close(wake[1]);
  return closed ? code : -1;
}

int RunDriver(int argc, const char* const* argv) {
  DriverArgs args = ReadDriverArgs(argc, argv);
  if (!args.has_command) return -2;
  int file_fd = -1;
  if (args.output_file) {
    file_fd = open(args.output_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file_fd < 0) return -2;
  }
  // A relay reader that has gone must not end the driver: its writes fail with EPIPE instead.
  // A driver in the background of its terminal still writes to it and hands it back.
  // Started programs get the default dispositions back.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  InstallStopHandlers();
  // A parent that dies (the workbench gone) stops the run like SIGTERM.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) raise(SIGTERM);
  Relay relay(file_fd, args.relay_fd);

  if (!(args.flags & kNoBanner)) relay.relayText(kBanner);
  if (!(args.flags & kNoCommandEcho)) {
    std::vector<char> folder(PATH_MAX + 1, '\0');
    relay.relayText(getcwd(folder.data(), folder.size()) ? folder.data() : "");
    relay.relayText(">");
    relay.relayText(args.command);
    relay.relayText("\n");
  }
  int result = runCaptured(relay, args.command);
  if (!(args.flags & kNoExitLine)) {
    char line[40];
    int n = std::snprintf(line, sizeof line, "\n(ExitCode = %d)\n", result);
    relay.relayText(std::string_view(line, static_cast<size_t>(n)));
  }
  // The file's failure is the driver's own: reported once the child has ended.
  bool file_failed = relay.file_failed();
  if (file_fd >= 0 && close(file_fd) != 0) file_failed = true;
  return file_failed ? -1 : result;
}

}  // namespace mrv
