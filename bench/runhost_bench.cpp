// The driver's relay speed: runhost carrying compiler-like output (lines of 40 to 120 bytes)
// from a generating child to (a) an output file and (b) the relay descriptor drained by a
// reader, against the plain limit, a loop of 250-byte reads from a pipe into the same sink.
// Also the driver's peak memory at two output sizes (it must not grow with the output).
//   runhost_bench [MEGABYTES]        default 200
//   runhost_bench --generate BYTES   the generating child
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/quoting.h"
#include "core/spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string RunhostPath() {
  if (const char* stage = std::getenv("MORVANE_STAGE_DIR")) return std::string(stage) + "/runhost";
  return (std::filesystem::path(SelfPath()).parent_path().parent_path() / "stage" / "runhost")
      .string();
}

// Lines like a compiler's, 40 to 120 bytes each with the line feed, from a fixed seed.
std::string MakeLines(size_t size) {
  static const char* kinds[] = {
      "warning: unused variable 'tmp' [-Wunused-variable]", "error: expected ';' before '}' token",
      "note: in expansion of macro 'CHECK'",
      "warning: comparison of integer expressions of different signedness"};
  std::string out;
  uint32_t seed = 12345;
  while (out.size() < size) {
    seed = seed * 1103515245u + 12345u;
    size_t len = 40 + (seed >> 8) % 81;
    std::string line = "src/module" + std::to_string(seed % 97) +
                       "/file.cpp:" + std::to_string(seed % 4000) + ":" +
                       std::to_string(seed % 80) + ": " + kinds[(seed >> 4) % 4];
    line.resize(len - 1, ' ');
    out += line + "\n";
  }
  out.resize(size);
  return out;
}

int Generate(long long total) {
  std::string block = MakeLines(1 << 20);
  while (total > 0) {
    size_t n =
        static_cast<size_t>(std::min<long long>(total, static_cast<long long>(block.size())));
    for (size_t off = 0; off < n;) {
      ssize_t w = write(1, block.data() + off, n - off);
      if (w <= 0) return 1;
      off += static_cast<size_t>(w);
    }
    total -= static_cast<long long>(n);
  }
  return 0;
}

std::string GeneratorLine(long long total) {
  return mrv::QuoteText(SelfPath()) + " --generate " + std::to_string(total);
}

// Reads a pipe to its end in large pieces; the number of bytes read.
long long Drain(int fd) {
  std::vector<char> buf(1 << 16);
  long long got = 0;
  for (;;) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) return got;
    got += n;
  }
}

// Reaps pid; the CPU seconds it and its waited-for children used.
double ReapCpu(pid_t pid) {
  int status;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

long VmHwmKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = -1;
  while (in >> key) {
    if (key == "VmHWM:") {
      in >> value;
      break;
    }
    std::getline(in, key);
  }
  return value;
}

struct Result {
  double seconds = 0;
  double cpu = 0;       // CPU seconds of the relaying process and the generator it waited for
  long long bytes = 0;  // what reached the sink
  long peak_kb = 0;     // the driver's peak resident size
};

enum class Sink { File, Relay };

// The plain limit: a process of its own, like the driver, reads the generator's pipe 250
// bytes at a time into the sink, so that the two differ only in the driver's own work.
Result PlainLoop(Sink sink, long long total, const std::string& file) {
  int relay[2] = {-1, -1};
  if (pipe2(relay, O_CLOEXEC) != 0) std::exit(1);
  auto start = Clock::now();
  pid_t loop = fork();
  if (loop == 0) {
    int out = sink == Sink::File
                  ? open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                  : relay[1];
    close(relay[0]);
    int gen[2];
    if (out < 0 || pipe2(gen, O_CLOEXEC) != 0) _exit(1);
    mrv::SpawnRequest req;
    req.program = SelfPath();
    req.argv = {req.program, "--generate", std::to_string(total)};
    req.stdout_fd = gen[1];
    mrv::SpawnResult child = mrv::Spawn(req);
    close(gen[1]);
    char buf[256];
    for (;;) {
      ssize_t n = read(gen[0], buf, 250);
      if (n <= 0) break;
      ssize_t w = write(out, buf, static_cast<size_t>(n));
      (void)w;
    }
    mrv::WaitForChild(child.pid);
    _exit(0);
  }
  close(relay[1]);
  long long drained = Drain(relay[0]);
  close(relay[0]);
  Result r;
  r.cpu = ReapCpu(loop);
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.bytes = sink == Sink::File ? static_cast<long long>(std::filesystem::file_size(file)) : drained;
  return r;
}

// runhost with the generator as its command, started hidden as the workbench starts it.
Result Driver(Sink sink, long long total, const std::string& file) {
  int relay[2] = {-1, -1};
  if (pipe2(relay, O_CLOEXEC) != 0) std::exit(1);
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  auto start = Clock::now();
  mrv::SpawnRequest req;
  req.program = RunhostPath();
  req.argv = {req.program, GeneratorLine(total)};
  if (sink == Sink::File) {
    req.argv.insert(req.argv.end(), {"14", file});
  } else {
    req.argv.insert(req.argv.end(), {"15", std::to_string(relay[1])});
    req.keep_fds = {relay[1]};
  }
  req.stdout_fd = null_fd;
  mrv::SpawnResult child = mrv::Spawn(req);
  if (child.pid <= 0) {
    std::fprintf(stderr, "cannot start %s\n", req.program.c_str());
    std::exit(1);
  }
  close(relay[1]);
  close(null_fd);
  std::atomic<bool> done{false};
  std::atomic<long> peak{0};
  std::thread sampler([&] {
    while (!done) {
      long kb = VmHwmKb(child.pid);
      if (kb > 0) peak = kb;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  long long drained = Drain(relay[0]);  // the relay reader; at once EOF for the file sink
  close(relay[0]);
  done = true;
  sampler.join();
  Result r;
  r.cpu = ReapCpu(child.pid);
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.bytes = sink == Sink::File ? static_cast<long long>(std::filesystem::file_size(file)) : drained;
  r.peak_kb = peak;
  return r;
}

// Best of a few runs, the two loops taking turns: the machine is shared, and the best run is
// the one least disturbed.
struct Pair {
  Result plain, host;
};
Pair BestOf(int runs, Sink sink, long long total, const std::string& file) {
  Pair best;
  // bytes keeps the first incomplete count of any run, so a loss is never hidden.
  auto keep = [total](Result& b, const Result& r) {
    bool lost = b.seconds != 0 && b.bytes != total;
    long long bytes = lost ? b.bytes : r.bytes;
    if (b.seconds == 0 || r.seconds < b.seconds) b.seconds = r.seconds;
    if (b.cpu == 0 || r.cpu < b.cpu) b.cpu = r.cpu;
    b.bytes = bytes;
    b.peak_kb = std::max(b.peak_kb, r.peak_kb);
  };
  for (int i = 0; i < runs; ++i) {
    keep(best.plain, PlainLoop(sink, total, file));
    keep(best.host, Driver(sink, total, file));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--generate") return Generate(std::atoll(argv[2]));
  long long mb = argc >= 2 ? std::atoll(argv[1]) : 200;
  long long total = mb * 1000 * 1000;
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("runhost_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string file = (dir / "out.log").string();

  std::printf("runhost relay, %lld MB of compiler-like lines (40-120 bytes), best of 5\n", mb);
  bool ok = true;
  for (Sink sink : {Sink::File, Sink::Relay}) {
    const char* name = sink == Sink::File ? "output file" : "relay pipe";
    Pair best = BestOf(5, sink, total, file);
    const Result& plain = best.plain;
    const Result& host = best.host;
    double plain_mbs = static_cast<double>(total) / 1e6 / plain.seconds;
    double host_mbs = static_cast<double>(total) / 1e6 / host.seconds;
    std::printf(
        "  %-11s  plain 250-byte loop %6.1f MB/s   runhost %6.1f MB/s   ratio %.2f"
        "   (CPU s: plain %.2f, runhost %.2f)\n",
        name, plain_mbs, host_mbs, host_mbs / plain_mbs, plain.cpu, host.cpu);
    if (plain.bytes != total || host.bytes != total) {
      std::printf("  %-11s  LOST BYTES: plain %lld, runhost %lld of %lld\n", name, plain.bytes,
                  host.bytes, total);
      ok = false;
    }
  }
  Result small = Driver(Sink::Relay, total / 10, file);
  Result large = Driver(Sink::Relay, total, file);
  std::printf("  runhost peak resident size: %ld KB at %lld MB, %ld KB at %lld MB\n", small.peak_kb,
              mb / 10, large.peak_kb, mb);
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
