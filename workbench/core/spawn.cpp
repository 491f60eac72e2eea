#include "core/spawn.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

extern char** environ;

namespace mrv {

namespace {

// The mask this process started with, taken before main so that a thread or handler set up
// later cannot change what started programs get.
const sigset_t& StartupMask() {
  static const sigset_t mask = [] {
    sigset_t m;
    sigprocmask(SIG_SETMASK, nullptr, &m);
    return m;
  }();
  return mask;
}
[[maybe_unused]] const sigset_t& g_startup_mask_taken = StartupMask();

// 0 for an executable regular file, else the errno that describes why it cannot run.
int CheckExecutable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno == ENOTDIR ? ENOENT : errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  return access(path.c_str(), X_OK) == 0 ? 0 : EACCES;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<char*> CStrings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Everything below runs in the forked child: async-signal-safe calls only.
[[noreturn]] void Fail(int report_fd) {
  int e = errno;
  ssize_t n = write(report_fd, &e, sizeof e);
  (void)n;
  _exit(127);
}

void PlaceStd(int src, int dst) {
  if (src < 0) return;
  if (src == dst) {
    fcntl(dst, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
  } else {
    dup2(src, dst);
  }
}

struct ChildPlan {
  const SpawnRequest* req;
  char* const* argv;
  char* const* envp;
  char* const* sh_argv;
  int report_fd;
  int max_fd;
};

[[noreturn]] void RunChild(const ChildPlan& plan) {
  const SpawnRequest& req = *plan.req;
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) sigaction(s, &dfl, nullptr);
  // Every signal is still blocked here, SIGTTOU included, so a background caller may hand
  // the terminal over.
  if (req.new_process_group) {
    if (setpgid(0, 0) != 0) Fail(plan.report_fd);
    if (req.foreground_tty >= 0) tcsetpgrp(req.foreground_tty, getpid());
  }
  sigprocmask(SIG_SETMASK, &StartupMask(), nullptr);

  if (!req.work_folder.empty() && chdir(req.work_folder.c_str()) != 0) Fail(plan.report_fd);
  PlaceStd(req.stdin_fd, 0);
  PlaceStd(req.stdout_fd, 1);
  PlaceStd(req.stderr_fd, 2);
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd <= plan.max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  for (int fd : req.keep_fds)
    if (fd > 2) fcntl(fd, F_SETFD, 0);

  execve(req.program.c_str(), plan.argv, plan.envp);
  if (errno == ENOEXEC) execve("/bin/sh", plan.sh_argv, plan.envp);
  Fail(plan.report_fd);
}

}  // namespace

ProgramLookup FindProgram(const std::string& name, const std::string& folder,
                          const char* path_list) {
  if (name.empty()) return {"", ENOENT};
  if (name.find('/') != std::string::npos) {
    std::string path = name[0] == '/' ? name : JoinPath(folder, name);
    int err = CheckExecutable(path);
    return err ? ProgramLookup{"", err} : ProgramLookup{path, 0};
  }
  int first_error = ENOENT;
  auto try_dir = [&](const std::string& dir) -> std::string {
    std::string candidate = JoinPath(dir, name);
    int err = CheckExecutable(candidate);
    if (err == 0) return candidate;
    if (err == EACCES) first_error = EACCES;
    return "";
  };
  std::string found = try_dir(folder.empty() ? "." : folder);
  if (!found.empty()) return {found, 0};
  std::string list = path_list ? path_list : "";
  size_t start = 0;
  while (path_list) {
    size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? end : end - start);
    if (dir.empty() || dir[0] != '/') dir = JoinPath(folder.empty() ? "." : folder, dir);
    found = try_dir(dir);
    if (!found.empty()) return {found, 0};
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {"", first_error};
}

SpawnResult Spawn(const SpawnRequest& request_in) {
  // The child changes folder before it executes: a relative program path is made absolute
  // here, where it was looked up.
  SpawnRequest absolute;
  const SpawnRequest* chosen = &request_in;
  if (!request_in.work_folder.empty() && !request_in.program.empty() &&
      request_in.program[0] != '/') {
    std::vector<char> cwd(PATH_MAX + 1, '\0');
    if (getcwd(cwd.data(), cwd.size())) {
      absolute = request_in;
      absolute.program = JoinPath(cwd.data(), request_in.program);
      chosen = &absolute;
    }
  }
  const SpawnRequest& request = *chosen;
  std::vector<char*> argv = CStrings(request.argv);
  std::vector<char*> envp;
  if (request.environment) envp = CStrings(*request.environment);
  std::vector<std::string> sh_args{"/bin/sh", request.program};
  for (size_t i = 1; i < request.argv.size(); ++i) sh_args.push_back(request.argv[i]);
  std::vector<char*> sh_argv = CStrings(sh_args);
  long open_max = sysconf(_SC_OPEN_MAX);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
  ChildPlan plan{&request,
                 argv.data(),
                 request.environment ? envp.data() : environ,
                 sh_argv.data(),
                 report[1],
                 static_cast<int>(open_max > 0 && open_max < 65536 ? open_max : 65536)};

  // Signals stay blocked across the fork so no handler of ours runs in the child.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = fork();
  if (pid == 0) {
    if (request.detached) {
      pid_t grandchild = _Fork();  // no fork handlers in a child of a threaded process
      if (grandchild < 0) Fail(report[1]);
      if (grandchild > 0) _exit(0);
    }
    RunChild(plan);
  }
  int fork_error = errno;
  // Both sides set the group, so it exists whichever runs first (EACCES once it has executed).
  if (pid > 0 && request.new_process_group && !request.detached) setpgid(pid, pid);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return {-1, fork_error};
  }

  int child_error = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (request.detached) WaitForChild(pid);  // the intermediate process ends at once
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    if (!request.detached) WaitForChild(pid);
    return {-1, child_error};
  }
  return {request.detached ? 0 : pid, 0};
}

int ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int WaitForChild(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid ? ExitCodeFromStatus(status) : -1;
}

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself: every lower one is open.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

std::vector<std::string> SplitEnvironmentBlock(const std::string& block) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\0', start);
    if (end == std::string::npos) end = block.size();
    if (end == start) break;
    out.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace mrv
