// The road of a build as a user meets it: the real main window on an X server of its own
// (Xvfb), the real driver runhost and its relay, a child that prints compiler-like lines of 69
// bytes, plain or coloured as gcc colours them. Each round measures, seconds apart:
//   - runhost into a reader that never waits (blocking reads of 1 MB from the relay pipe),
//     plain and coloured, and plain into a reader that reads in bursts (runhost's own best);
//   - the floor of any relay under the driver's rules: a bare loop that reads the child's pipe
//     250 bytes at a time and writes each read whole (line feeds as 13) into the same relay
//     pipe, read in bursts, plain and coloured;
//   - the window, plain, then coloured, each in a process of its own (its peak memory is what
//     wait4 reports for it; the longest pause is the longest gap of a 1 ms timer);
// and gives the ratios of that round. The figures are the medians of the rounds.
//   log_window_bench [MB [ROUNDS]]          default 200 MB, 5 rounds
//   log_window_bench --generate MB colour|plain   the child that prints the lines
//   log_window_bench --window MB colour|plain     one run of the window (prints its figures)
//   log_window_bench --floor MB colour|plain FD   the bare relay loop into descriptor FD
// MORVANE_BENCH_EVENTS=1 makes a window run name its slowest kinds of event on standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/bench_window.h"
#include "core/quoting.h"
#include "core/spawn.h"
#include "forms/Main.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "widgets/ExecLogView.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kLineBytes = 69;  // with its line feed

using mrv::bench::SelfPath;

fs::path StageDir() { return mrv::bench::StagedProgramFolder(); }

// One compiler-like line of exactly kLineBytes - 1 visible bytes, with gcc's colours when
// asked: the place bold, the kind in its colour, the quoted name bold.
std::string MakeLine(long i, bool colour) {
  static const char* kinds[] = {"warning", "error", "note"};
  static const char* kind_sgr[] = {"\x1b[01;35m\x1b[K", "\x1b[01;31m\x1b[K", "\x1b[01;36m\x1b[K"};
  const int k = i % 11 == 0 ? 1 : (i % 5 == 0 ? 2 : 0);
  char place[64];
  std::snprintf(place, sizeof place, "src/mod_%02ld/unit_%04ld.cpp:%ld:%ld:", i % 97, i % 9973,
                i % 4000 + 1, i % 80 + 1);
  const std::string plain_head = std::string(place) + " " + kinds[k] + ": unused variable '";
  std::string name = "v" + std::to_string(i % 100000);
  const size_t fixed = plain_head.size() + 1;  // and the closing quote
  if (fixed + name.size() < kLineBytes - 1) name.append(kLineBytes - 1 - fixed - name.size(), 'x');
  name.resize(kLineBytes - 1 - fixed);
  if (!colour) return plain_head + name + "'\n";
  const char* bold = "\x1b[01m\x1b[K";
  const char* off = "\x1b[m\x1b[K";
  return std::string(bold) + place + off + " " + kind_sgr[k] + kinds[k] + ":" + off +
         " unused variable '" + bold + name + off + "'\n";
}

int Generate(long megabytes, bool colour) {
  const long lines = megabytes * 1000 * 1000 / static_cast<long>(kLineBytes);
  std::string block;
  constexpr long kBlockLines = 16384;
  for (long i = 0; i < kBlockLines; ++i) block += MakeLine(i, colour);
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < block.size(); pos = block.find('\n', pos) + 1) starts.push_back(pos);
  starts.push_back(block.size());
  for (long done = 0; done < lines;) {
    const long take = std::min(kBlockLines, lines - done);
    const size_t size = starts[static_cast<size_t>(take)];
    for (size_t off = 0; off < size;) {
      ssize_t w = write(1, block.data() + off, size - off);
      if (w <= 0) return 1;
      off += static_cast<size_t>(w);
    }
    done += take;
  }
  return 0;
}

std::string GeneratorLine(long megabytes, bool colour) {
  return mrv::QuoteText(SelfPath()) + " --generate " + std::to_string(megabytes) +
         (colour ? " colour" : " plain");
}

// The application, timing every event it delivers: with MORVANE_BENCH_EVENTS set, the window
// run names the slowest kinds of event on its standard error.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (!timing_) return QApplication::notify(receiver, event);
    const int type = event->type();
    std::string cls = receiver->metaObject()->className();
    if (type == QEvent::Paint && std::getenv("MORVANE_BENCH_PAINTS")) {
      const QRect r = static_cast<QPaintEvent*>(event)->rect();
      cls += " " + receiver->objectName().toStdString() + " " + std::to_string(r.width()) + "x" +
             std::to_string(r.height());
    }
    QElapsedTimer t;
    t.start();
    const bool r = QApplication::notify(receiver, event);
    const qint64 ns = t.nsecsElapsed();
    if (depth_ == 0) {
      Slow& s = slow_[std::to_string(type) + " " + cls];
      s.max_ns = std::max(s.max_ns, ns);
      s.total_ns += ns;
      ++s.count;
    }
    return r;
  }
  void Report() const {
    std::vector<std::pair<qint64, std::string>> v;
    for (const auto& [k, s] : slow_) v.emplace_back(s.max_ns, k);
    std::sort(v.rbegin(), v.rend());
    for (size_t i = 0; i < v.size() && i < 12; ++i) {
      const Slow& s = slow_.at(v[i].second);
      std::fprintf(stderr, "  event %-40s max %7.2f ms, %6ld times, %8.1f ms in all\n",
                   v[i].second.c_str(), v[i].first / 1e6, s.count, s.total_ns / 1e6);
    }
  }
  bool timing_ = false;
  int depth_ = 0;

 private:
  struct Slow {
    qint64 max_ns = 0, total_ns = 0;
    long count = 0;
  };
  std::map<std::string, Slow> slow_;
};

// One run of the window, in this process: the main window shown on the display, the generator
// run as an any command. Prints: seconds, longest pause in ms, log bytes, log lines, exit.
int WindowRun(int argc, char** argv, long megabytes, bool colour) {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  TimedApplication app(argc, argv);
  const fs::path stage = StageDir();
  const fs::path work =
      fs::temp_directory_path() / ("log_window_bench." + std::to_string(getpid()));
  fs::create_directories(work);
  mrv::ScriptedDialogService dialogs;     // answers the confirmation with OK
  mrv::RecordingDesktopServices desktop;  // no bell
  const MainFormOptions options = mrv::bench::WindowOptions(stage, work);
  int status = 0;
  {
    TMainForm form(options);
    mrv::bench::RunPlainIn(form, work);
    form.resize(1600, 1000);
    form.show();
    // Mapped and painted before the clock starts.
    for (int i = 0; i < 50; ++i) {
      app.processEvents();
      usleep(10000);
    }
    TMainForm::SetTextOf(form.EtcCmd, GeneratorLine(megabytes, colour));

    // The event loop's pulse: a precise 1 ms timer; the longest gap between two ticks is the
    // longest time the loop could not answer.
    QElapsedTimer pulse;
    qint64 longest_ns = 0;
    bool measuring = false;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (measuring) longest_ns = std::max(longest_ns, pulse.nsecsElapsed());
      pulse.restart();
      measuring = true;
    });
    timer.start();
    app.timing_ = std::getenv("MORVANE_BENCH_EVENTS") != nullptr;
    const auto start = Clock::now();
    form.RunCommand(3);
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    timer.stop();
    if (app.timing_) app.Report();
    app.timing_ = false;
    const mrv::ExecLogBuffer& log = form.ExecLog->buffer();
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double cpu = static_cast<double>(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
                       static_cast<double>(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
    std::printf("%.4f %.2f %zu %zu %s %.3f\n", secs, static_cast<double>(longest_ns) / 1e6,
                log.ByteSize(), log.LineCount(), form.StatusText(0).c_str(), cpu);
    std::fflush(stdout);
    status = form.StatusText(0) == "0" ? 0 : 1;
  }
  fs::remove_all(work);
  return status;
}

struct Figures {
  double seconds = 0;
  double pause_ms = 0;
  size_t log_bytes = 0;
  size_t lines = 0;
  long peak_kb = 0;
  double cpu = 0;  ///< the window process's own CPU seconds, start-up included
  bool ok = false;
};

// The window in a child process; its peak resident size as wait4 gives it.
Figures Window(long megabytes, bool colour) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) std::exit(1);
  mrv::SpawnRequest req;
  req.program = SelfPath();
  req.argv = {req.program, "--window", std::to_string(megabytes), colour ? "colour" : "plain"};
  req.stdout_fd = out[1];
  mrv::SpawnResult child = mrv::Spawn(req);
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage ru{};
  while (wait4(child.pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  Figures f;
  char exit_text[32] = {};
  f.ok = std::sscanf(text.c_str(), "%lf %lf %zu %zu %31s %lf", &f.seconds, &f.pause_ms,
                     &f.log_bytes, &f.lines, exit_text, &f.cpu) == 6 &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
  f.peak_kb = ru.ru_maxrss;
  return f;
}

// A relay into a pipe of the window's size, read by a reader that never waits (blocking reads
// of 1 MB: it takes every write at once) or, with bursts, by one that sleeps a millisecond
// whenever it has emptied the pipe (so the writer seldom has a reader to wake). argv names the
// relay descriptor as "{relay}"; seconds from the start to the end of the relay.
double RelayIntoReader(const std::string& program, std::vector<std::string> argv, bool bursts,
                       size_t* bytes) {
  int relay[2];
  if (pipe2(relay, O_CLOEXEC) != 0) std::exit(1);
  fcntl(relay[1], F_SETPIPE_SZ, 1 << 20);  // as the window's relay pipe
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const auto start = Clock::now();
  mrv::SpawnRequest req;
  req.program = program;
  for (std::string& a : argv)
    if (a == "{relay}") a = std::to_string(relay[1]);
  req.argv = std::move(argv);
  req.keep_fds = {relay[1]};
  req.stdin_fd = req.stdout_fd = req.stderr_fd = null_fd;
  mrv::SpawnResult child = mrv::Spawn(req);
  close(relay[1]);
  close(null_fd);
  if (child.pid <= 0) std::exit(1);
  std::vector<char> buf(1 << 20);
  size_t total = 0;
  if (bursts) fcntl(relay[0], F_SETFL, O_NONBLOCK);
  for (;;) {
    const ssize_t n = read(relay[0], buf.data(), buf.size());
    if (n > 0) {
      total += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      usleep(1000);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(relay[0]);
  mrv::WaitForChild(child.pid);
  *bytes = total;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// runhost as the window starts it (hidden, relay descriptor, banner and lines).
double RunhostIntoReader(long megabytes, bool colour, size_t* bytes, bool bursts = false) {
  const std::string runhost = (StageDir() / "runhost").string();
  return RelayIntoReader(runhost, {runhost, GeneratorLine(megabytes, colour), "1", "{relay}"},
                         bursts, bytes);
}

// The bare relay: the generator's output on a pipe, read 250 bytes at a time, each read
// written whole to fd with its line feeds as 13; no banner, no sinks but the one.
int FloorLoop(long megabytes, bool colour, int fd) {
  int gen[2];
  if (pipe2(gen, O_CLOEXEC) != 0) return 1;
  mrv::SpawnRequest req;
  req.program = SelfPath();
  req.argv = {req.program, "--generate", std::to_string(megabytes), colour ? "colour" : "plain"};
  req.stdout_fd = gen[1];
  mrv::SpawnResult child = mrv::Spawn(req);
  close(gen[1]);
  if (child.pid <= 0) return 1;
  char buf[256];
  for (;;) {
    const ssize_t n = read(gen[0], buf, 250);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (char* p = buf; (p = static_cast<char*>(std::memchr(p, '\n', buf + n - p))); ++p) *p = '\r';
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = write(fd, buf + off, static_cast<size_t>(n - off));
      if (w > 0) {
        off += w;
      } else if (w < 0 && errno != EINTR) {
        return 1;
      }
    }
  }
  close(gen[0]);
  return mrv::WaitForChild(child.pid) == 0 ? 0 : 1;
}

// The bare relay loop in a process of its own into a relay pipe read in bursts, as
// RunhostIntoReader reads it.
double FloorIntoReader(long megabytes, bool colour, size_t* bytes) {
  return RelayIntoReader(
      SelfPath(),
      {SelfPath(), "--floor", std::to_string(megabytes), colour ? "colour" : "plain", "{relay}"},
      true, bytes);
}

pid_t g_xvfb = -1;

bool StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 3);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  close(null_fd);
  std::string display;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
  close(fds[0]);
  if (display.empty()) return false;
  g_xvfb = pid;
  setenv("DISPLAY", (":" + display).c_str(), 1);
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--generate") == 0)
    return Generate(std::atol(argv[2]), std::strcmp(argv[3], "colour") == 0);
  if (argc >= 4 && std::strcmp(argv[1], "--window") == 0)
    return WindowRun(argc, argv, std::atol(argv[2]), std::strcmp(argv[3], "colour") == 0);
  if (argc >= 5 && std::strcmp(argv[1], "--floor") == 0)
    return FloorLoop(std::atol(argv[2]), std::strcmp(argv[3], "colour") == 0, std::atoi(argv[4]));
  const long megabytes = argc >= 2 ? std::atol(argv[1]) : 200;
  const int rounds = argc >= 3 ? std::atoi(argv[2]) : 5;
  if (!fs::exists(StageDir() / "runhost")) {
    std::fprintf(stderr, "log_window_bench: no runhost in %s\n", StageDir().c_str());
    return 2;
  }
  if (!StartXvfb()) {
    std::fprintf(stderr, "log_window_bench: Xvfb cannot be started\n");
    return 2;
  }
  std::printf(
      "log_window_bench: %ld MB of compiler-like lines (%zu bytes each), the window on "
      "Xvfb %s, %d rounds, load average %.1f at the start (%ld cores)\n",
      megabytes, kLineBytes, std::getenv("DISPLAY"), rounds, LoadAverage(),
      sysconf(_SC_NPROCESSORS_ONLN));
  std::vector<double> speed, colour_cost, mem_plain, mem_colour, pause, reader_mbs, window_mbs,
      burst_speed, host_colour_cost, window_over_host_colour, floor_colour_cost, window_over_floor,
      window_over_floor_colour;
  bool all_ok = true;
  for (int r = 0; r < rounds; ++r) {
    size_t reader_bytes = 0;
    const double reader_secs = RunhostIntoReader(megabytes, false, &reader_bytes);
    size_t colour_bytes = 0, burst_bytes = 0;
    const double reader_colour_secs = RunhostIntoReader(megabytes, true, &colour_bytes);
    const double burst_secs = RunhostIntoReader(megabytes, false, &burst_bytes, true);
    size_t floor_bytes = 0, floor_colour_bytes = 0;
    const double floor_secs = FloorIntoReader(megabytes, false, &floor_bytes);
    const double floor_colour_secs = FloorIntoReader(megabytes, true, &floor_colour_bytes);
    const Figures plain = Window(megabytes, false);
    const Figures colour = Window(megabytes, true);
    all_ok = all_ok && plain.ok && colour.ok && plain.lines == colour.lines &&
             floor_bytes + 1000 > reader_bytes && floor_colour_bytes + 1000 > colour_bytes;
    // The reader counts relayed bytes (line ends as 13, no CR): the window's own log holds CR
    // LF, so its speed is taken over the relayed bytes too.
    const double r_mbs = reader_bytes / 1e6 / reader_secs;
    const double w_mbs = reader_bytes / 1e6 / plain.seconds;
    speed.push_back(w_mbs / r_mbs);
    reader_mbs.push_back(r_mbs);
    window_mbs.push_back(w_mbs);
    colour_cost.push_back(colour.seconds / plain.seconds);
    burst_speed.push_back(burst_secs / plain.seconds);
    host_colour_cost.push_back(reader_colour_secs / reader_secs);
    window_over_host_colour.push_back(colour.seconds / reader_colour_secs);
    floor_colour_cost.push_back(floor_colour_secs / floor_secs);
    window_over_floor.push_back(plain.seconds / floor_secs);
    window_over_floor_colour.push_back(colour.seconds / floor_colour_secs);
    mem_plain.push_back(plain.peak_kb * 1024.0 / static_cast<double>(plain.log_bytes));
    mem_colour.push_back(colour.peak_kb * 1024.0 / static_cast<double>(colour.log_bytes));
    pause.push_back(colour.pause_ms);
    std::printf(
        "  round %d: reader %.1f MB/s, window %.1f MB/s = %.3f x; coloured %.3f x the "
        "time; memory %.1f MB = %.3f x / %.1f MB = %.3f x; longest pause %.1f ms plain, "
        "%.1f ms coloured; %zu log lines; load %.1f\n",
        r + 1, r_mbs, w_mbs, speed.back(), colour_cost.back(), plain.peak_kb / 1024.0,
        mem_plain.back(), colour.peak_kb / 1024.0, mem_colour.back(), plain.pause_ms,
        colour.pause_ms, plain.lines, LoadAverage());
    std::printf(
        "           window / runhost into a bursty reader %.3f x; runhost alone: coloured %.3f x "
        "the time of plain (%.2f x the bytes); window coloured / runhost coloured %.3f x; "
        "window's own CPU %.2f s plain, %.2f s coloured\n",
        burst_speed.back(), host_colour_cost.back(),
        static_cast<double>(colour_bytes) / static_cast<double>(reader_bytes),
        window_over_host_colour.back(), plain.cpu, colour.cpu);
    std::printf(
        "           bare 250-byte relay loop: coloured %.3f x the time of plain (%.1f / %.1f "
        "MB/s); window / the loop %.3f x plain, %.3f x coloured\n",
        floor_colour_cost.back(), floor_colour_bytes / 1e6 / floor_colour_secs,
        floor_bytes / 1e6 / floor_secs, window_over_floor.back(), window_over_floor_colour.back());
    std::fflush(stdout);
  }
  kill(g_xvfb, SIGTERM);
  waitpid(g_xvfb, nullptr, 0);
  std::printf(
      "  medians: window / runhost into a reader %.3f x (%.1f / %.1f MB/s), coloured / "
      "plain %.3f x the time, memory / log text %.3f x plain, %.3f x coloured, longest "
      "pause coloured %.1f ms%s\n",
      Median(speed), Median(window_mbs), Median(reader_mbs), Median(colour_cost), Median(mem_plain),
      Median(mem_colour), Median(pause), all_ok ? "" : "  (A RUN FAILED OR LOST LINES)");
  std::printf(
      "           window / runhost into a bursty reader %.3f x; runhost alone coloured / "
      "plain %.3f x the time; window coloured / runhost coloured %.3f x the time\n",
      Median(burst_speed), Median(host_colour_cost), Median(window_over_host_colour));
  std::printf(
      "           bare 250-byte relay loop coloured / plain %.3f x the time; window / the loop "
      "%.3f x plain, %.3f x coloured\n",
      Median(floor_colour_cost), Median(window_over_floor), Median(window_over_floor_colour));
  auto mark = [](bool met) { return met ? "met" : "MISSED"; };
  std::printf(
      "  goals: window >= 0.95 x %s; coloured <= 1.15 x %s (runhost alone needs %.2f x, the "
      "bare 250-byte loop %.2f x); memory <= 1.3 x %s / %s; pause <= 16 ms %s\n",
      mark(Median(speed) >= 0.95), mark(Median(colour_cost) <= 1.15), Median(host_colour_cost),
      Median(floor_colour_cost), mark(Median(mem_plain) <= 1.3), mark(Median(mem_colour) <= 1.3),
      mark(Median(pause) <= 16));
  return all_ok ? 0 : 1;
}
