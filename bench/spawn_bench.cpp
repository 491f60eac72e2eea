// Starting a program from a caller that holds much memory: the time until /bin/true has been
// executed, from a process with nothing, 1 GB and 4 GB of touched memory. Before: a fork of
// the caller followed by the exec (how programs used to be started), taken in the same run;
// after: mrv::Spawn. Each figure is the median of 21 starts.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/spawn.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

char* const kArgv[] = {const_cast<char*>("true"), nullptr};

// The former way: fork, exec, and the exec's outcome read back through a close-on-exec pipe.
double ForkStartMs() {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  auto t = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execve("/bin/true", kArgv, environ);
    int e = errno;
    ssize_t n = write(report[1], &e, sizeof e);
    (void)n;
    _exit(127);
  }
  close(report[1]);
  int e = 0;
  ssize_t n = read(report[0], &e, sizeof e);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  close(report[0]);
  mrv::WaitForChild(pid);
  return pid > 0 && n == 0 ? ms : -1;
}

double SpawnStartMs() {
  mrv::SpawnRequest req;
  req.program = "/bin/true";
  req.argv = {"true"};
  auto t = Clock::now();
  mrv::SpawnResult r = mrv::Spawn(req);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  if (r.pid <= 0) return -1;
  return mrv::WaitForChild(r.pid) == 0 ? ms : -1;
}

}  // namespace

int main() {
  bool ok = true;
  double flat = 0;
  for (size_t gb : {0, 1, 4}) {
    const size_t size = gb << 30;
    void* held = nullptr;
    if (size) {
      held = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (held == MAP_FAILED) {
        std::printf("spawn: cannot hold %zu GB, skipped\n", gb);
        continue;
      }
      std::memset(held, 1, size);  // every page touched, as a large log's buffer is
    }
    std::vector<double> before, after;
    for (int run = 0; run < 21; ++run) {
      before.push_back(ForkStartMs());
      after.push_back(SpawnStartMs());
    }
    ok = ok && *std::min_element(before.begin(), before.end()) >= 0 &&
         *std::min_element(after.begin(), after.end()) >= 0;
    const double b = Median(before), a = Median(after);
    if (gb == 0) flat = a;
    std::printf(
        "spawn: /bin/true executed from a caller holding %zu GB: before (fork) %.3f ms, after "
        "%.3f ms (median of 21)\n",
        gb, b, a);
    if (gb == 4)
      std::printf("spawn: after, 4 GB against none: %.2f x (goal: flat, <= 2 x)\n", a / flat);
    if (held) munmap(held, size);
  }
  if (!ok) std::printf("spawn: a start FAILED\n");
  return ok ? 0 : 1;
}
