#include "core/spawn.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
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

// Everything below runs in the started child, which shares the caller's memory (the caller
// is suspended until the child executes or ends): async-signal-safe calls only, no
// allocation, and nothing written but the plan's error.
struct ChildPlan {
  const SpawnRequest* req;
  char* const* argv;
  char* const* envp;
  char* const* sh_argv;
  int max_fd;
  char* inner_stack_top;  // the detached program's stack, below the first child's
  volatile int error;     // set by the child that failed
};

[[noreturn]] void Fail(ChildPlan& plan) {
  plan.error = errno != 0 ? errno : EINVAL;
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

[[noreturn]] void RunChild(ChildPlan& plan) {
  const SpawnRequest& req = *plan.req;
  // The handler table is the child's own copy (no CLONE_SIGHAND): the caller keeps its own.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) sigaction(s, &dfl, nullptr);
  // Every signal is still blocked here, SIGTTOU included, so a background caller may hand
  // the terminal over.
  if (req.new_process_group) {
    if (setpgid(0, 0) != 0) Fail(plan);
    if (req.foreground_tty >= 0) tcsetpgrp(req.foreground_tty, getpid());
  }
  sigprocmask(SIG_SETMASK, &StartupMask(), nullptr);

  if (!req.work_folder.empty() && chdir(req.work_folder.c_str()) != 0) Fail(plan);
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
  Fail(plan);
}

int ChildMain(void* plan) { RunChild(*static_cast<ChildPlan*>(plan)); }

// A detached program is started from a short-lived first child, whose end makes it an orphan
// that the system's reaper adopts.
int DetachingChildMain(void* arg) {
  ChildPlan& plan = *static_cast<ChildPlan*>(arg);
  if (clone(ChildMain, plan.inner_stack_top, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan) < 0)
    Fail(plan);
  _exit(0);
}

// Blocks every signal, the C library's own included, so that no handler runs in a child that
// shares the caller's memory. Returns the previous mask.
uint64_t BlockEverySignal() {
  uint64_t all = ~uint64_t{0}, old = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &old, sizeof all);
  return old;
}

void RestoreSignalMask(uint64_t mask) {
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mask, nullptr, sizeof mask);
}

// The child's stack: it runs only the code above, so a little is plenty.
constexpr size_t kChildStack = 64 * 1024;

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

  // One stack for each child of the chain; the caller's pages are shared, never copied.
  const size_t stack_size = kChildStack * (request.detached ? 2 : 1);
  void* stack = mmap(nullptr, stack_size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return {-1, errno};
  char* const stack_base = static_cast<char*>(stack);
  ChildPlan plan{&request,
                 argv.data(),
                 request.environment ? envp.data() : environ,
                 sh_argv.data(),
                 static_cast<int>(open_max > 0 && open_max < 65536 ? open_max : 65536),
                 stack_base + kChildStack,
                 0};

  const uint64_t old_mask = BlockEverySignal();
  // Returns once the child has executed the program or ended (CLONE_VFORK), so its group and
  // terminal are set by then; the detaching child ends once the program has been executed.
  pid_t pid = clone(request.detached ? DetachingChildMain : ChildMain, stack_base + stack_size,
                    CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int clone_error = errno;
  RestoreSignalMask(old_mask);
  munmap(stack, stack_size);
  if (pid < 0) return {-1, clone_error};

  const int child_error = plan.error;
  if (request.detached || child_error != 0) WaitForChild(pid);
  if (child_error != 0) return {-1, child_error};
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
