// The catalogue and the large files, measured from outside the window: the staged workbench is
// started on an X server of the bench's own (Xvfb, no window manager) and timed from its start
// to the map of its window, against an empty Qt window started the same way in the same run;
// its peak memory (VmHWM) once idle, less that of the idle window (no projects), is set
// against the size of the file it read. One apply (edit a project, store it) is timed on the
// real window in this process, on the same X server. Each figure is the median of the runs.
//   catalogue_bench [runs]      every row (default 5 runs)
//   catalogue_bench --empty-window   the child: an empty maximised Qt main window
// CATALOGUE_BENCH_ONLY picks one group of rows (startup, memory, apply), CATALOGUE_BENCH_CASE
// the memory rows whose text holds it. Both windows get a session bus of the bench's own, as on
// a desktop; CATALOGUE_BENCH_BUS=0 runs them without one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "forms/Main.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---- X server and session bus ---------------------------------------------------------------

// Starts a server that writes its address and a line feed to the descriptor whose number
// args_for(number) puts among its arguments; returns that address ("" when none came).
std::string StartServer(
    pid_t& pid, const std::function<std::vector<std::string>(const std::string&)>& args_for) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const std::vector<std::string> args = args_for(std::to_string(fds[1]));
  pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string address;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  ::close(fds[0]);
  return address;
}

void StopServer(pid_t pid) {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}

pid_t xvfb_pid = -1;
pid_t bus_pid = -1;

std::string StartXvfb() {
  const std::string number = StartServer(xvfb_pid, [](const std::string& fd) {
    return std::vector<std::string>{"Xvfb",         "-displayfd", fd,          "-screen", "0",
                                    "1920x1080x24", "-noreset",   "-nolisten", "tcp"};
  });
  return number.empty() ? std::string() : ":" + number;
}

// A session bus of the bench's own, as every desktop session has one: without it each Qt
// program that asks for the bus (the menu bar, accessibility) first tries to start one.
std::string StartSessionBus() {
  return StartServer(bus_pid, [](const std::string& fd) {
    return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    "--print-address=" + fd};
  });
}

// ---- A child window, from its start to its map ----------------------------------------------

struct ChildRun {
  double map_ms = -1;  ///< start to the map of its first top-level window; -1: none in time
  double idle_ms = 0;  ///< start until it stopped using the processor
  long peak_kb = 0;    ///< VmHWM once idle
};

long ReadPeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t p = s.rfind(')');
  if (p == std::string::npos) return -1;
  std::vector<std::string> f;
  size_t i = p + 2;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    f.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  // Fields after the name start at state (3): utime is 14, stime 15.
  if (f.size() < 13) return -1;
  return std::atoll(f[11].c_str()) + std::atoll(f[12].c_str());
}

ChildRun RunChild(const std::string& display, const std::vector<std::string>& argv,
                  const std::vector<std::string>& env, double timeout_s) {
  ChildRun run;
  xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "bench: no X connection\n");
    return run;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);
  free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

  const auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  const int xfd = xcb_get_file_descriptor(x);
  while (run.map_ms < 0 && elapsed() < timeout_s) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(x)) {
      if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY && run.map_ms < 0)
        run.map_ms = elapsed() * 1000;
      free(ev);
    }
    if (run.map_ms >= 0) break;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(xfd, &set);
    timeval tv{0, 20000};
    ::select(xfd + 1, &set, nullptr, nullptr, &tv);
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      break;
    }
  }
  if (pid > 0) {
    // Idle: no processor time for 300 ms.
    long long last = CpuTicks(pid);
    int still = 0;
    while (still < 6 && elapsed() < timeout_s) {
      ::usleep(50000);
      long long now = CpuTicks(pid);
      still = now == last ? still + 1 : 0;
      last = now;
    }
    run.idle_ms = elapsed() * 1000 - 300;
    run.peak_kb = ReadPeakKb(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  xcb_disconnect(x);
  return run;
}

// ---- Files ----------------------------------------------------------------------------------

const char* const kEnvNames[] = {"GCC", "ARM", "CLANG", ""};

std::string SmallEnv() {
  return "[COMMON]\r\nMRVFOO=1\r\n[GCC]\r\nCC=gcc\r\n[ARM]\r\nCC=arm-none-eabi-gcc\r\n[CLANG]\r\n"
         "CC=clang\r\n";
}

// Project names in the order a user added them, not sorted: a name from a scrambled number.
std::string ProjectName(size_t i, size_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "Project%07zu", (i * 7919 + 13) % (n * 10 + 7));
  return name;
}

std::string Catalogue(size_t n) {
  std::string s;
  s.reserve(n * 130);
  char buf[256];
  for (size_t i = 0; i < n; ++i) {
    int len =
        std::snprintf(buf, sizeof buf,
                      "[%s]\r\nEnvSelect=%s\r\nWorkFolder=src/p%07zu/\r\nMakeFile=makefile\r\n"
                      "MakeCmd=make -f%%s\r\nBuildCmd=make -f%%s -B\r\n\r\n",
                      ProjectName(i, n).c_str(), kEnvNames[i % 4], i);
    s.append(buf, static_cast<size_t>(len));
  }
  return s;
}

// 1 M sections of 25 bytes.
std::string TinyCatalogue(size_t n) {
  std::string s;
  char buf[64];
  for (size_t i = 0; i < n; ++i) {
    int len = std::snprintf(buf, sizeof buf, "[p%07zu]\r\nMakeFile=m\r\n\r\n", (i * 7919) % n);
    s.append(buf, static_cast<size_t>(len));
  }
  return s;
}

// n sections of 16 bytes.
std::string ManySectionEnv(size_t n) {
  std::string s;
  char buf[64];
  for (size_t i = 0; i < n; ++i) {
    int len = std::snprintf(buf, sizeof buf, "[env%06zu]\r\nA=1\r\n", i);
    s.append(buf, static_cast<size_t>(len));
  }
  return s;
}

// bytes of 50-byte lines in sets of 1,000 lines.
std::string ManyLineEnv(size_t bytes) {
  std::string s = SmallEnv();
  char buf[128];
  for (size_t i = 0; s.size() < bytes; ++i) {
    if (i % 1000 == 0) {
      int len = std::snprintf(buf, sizeof buf, "[SET%05zu]\r\n", i / 1000);
      s.append(buf, static_cast<size_t>(len));
    }
    int len =
        std::snprintf(buf, sizeof buf, "VAR%07zu=/opt/toolchain/%07zu/bin:%%PATH%%\r\n", i, i);
    s.append(buf, static_cast<size_t>(len));
  }
  return s;
}

std::string LongLineEnv(size_t bytes) {
  std::string s = "[COMMON]\r\nBIG=";
  s.append(bytes, 'x');
  s += "\r\n[GCC]\r\nCC=gcc\r\n";
  return s;
}

// ---- The rows -------------------------------------------------------------------------------

struct Bench {
  std::string display;
  std::string bus;  ///< the session bus's address; empty without one
  fs::path work;
  fs::path prog;
  std::string self;
  int runs = 5;

  std::vector<std::string> Env(const std::string& tag) const {
    fs::path home = work / ("home-" + tag);
    for (const char* d : {"config/Fenwarde", "run", "tmp"}) fs::create_directories(home / d);
    fs::permissions(home / "run", fs::perms::owner_all);
    std::vector<std::string> env = {"DISPLAY=" + display,
                                    "QT_QPA_PLATFORM=xcb",
                                    "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                    "TMPDIR=" + (home / "tmp").string(),
                                    "MORVANE_CODEPAGE=UTF-8"};
    if (!bus.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    return env;
  }
  ChildRun Workbench(const std::string& tag, double timeout_s = 120) const {
    return RunChild(display, {(prog / "Morvane").string()}, Env(tag), timeout_s);
  }
  ChildRun EmptyWindow() const {
    return RunChild(display, {self, "--empty-window"}, Env("empty"), 60);
  }
  void Files(const std::string& catalogue, const std::string& env) const {
    WriteFile(prog / "Morvane.ini", catalogue);
    WriteFile(prog / "Morvane.env", env);
  }
};

void StartupRows(const Bench& b) {
  b.Files(Catalogue(10000), SmallEnv());
  std::vector<double> empty, tenk, ratio;
  for (int r = 0; r < b.runs; ++r) {
    ChildRun e = b.EmptyWindow();
    ChildRun w = b.Workbench("10k");
    empty.push_back(e.map_ms);
    tenk.push_back(w.map_ms);
    ratio.push_back(w.map_ms / e.map_ms);
  }
  b.Files("", SmallEnv());
  std::vector<double> none;
  for (int r = 0; r < b.runs; ++r) none.push_back(b.Workbench("none").map_ms);
  std::printf(
      "catalogue start-up 10,000 projects: %.0f ms, empty Qt window %.0f ms: %.2f x "
      "(goal <= 2 x); no projects %.0f ms\n",
      Median(tenk), Median(empty), Median(ratio), Median(none));
  std::fflush(stdout);

  const std::string big = Catalogue(1000000);
  b.Files(big, SmallEnv());
  std::vector<double> million;
  for (int r = 0; r < std::min(b.runs, 3); ++r) {
    ChildRun w = b.Workbench("1m", 60);
    million.push_back(w.map_ms < 0 ? 60000 : w.map_ms);
  }
  std::printf("catalogue start-up 1,000,000 projects (%.0f MB): %.2f s (goal <= 2 s)\n",
              big.size() / 1e6, Median(million) / 1000);
  std::fflush(stdout);
}

void MemoryRows(const Bench& b) {
  struct Case {
    const char* what;
    std::function<std::string()> catalogue, env;
  };
  const Case cases[] = {
      {"a 25 MB catalogue of 1 M sections", [] { return TinyCatalogue(1000000); }, SmallEnv},
      {"a 16 MB environment file of 1 M sections", [] { return std::string(); },
       [] { return ManySectionEnv(1000000); }},
      {"a 50 MB environment file", [] { return std::string(); },
       [] { return ManyLineEnv(50000000); }},
      {"a 200 MB environment line", [] { return std::string(); },
       [] { return LongLineEnv(200000000); }},
  };
  // CATALOGUE_BENCH_CASE: only the rows whose text holds it ("environment", "line", ...).
  const char* only_case = std::getenv("CATALOGUE_BENCH_CASE");
  for (const Case& c : cases) {
    if (only_case && !std::strstr(c.what, only_case)) continue;
    const std::string cat = c.catalogue(), env = c.env();
    const double file_mb = static_cast<double>(std::max(cat.size(), env.size())) / 1e6;
    std::vector<double> ratio, secs, peaks;
    for (int r = 0; r < std::min(b.runs, 3); ++r) {
      b.Files("", SmallEnv());
      ChildRun idle = b.Workbench("idle", 30);
      b.Files(cat, env);
      ChildRun w = b.Workbench("mem", 120);
      const double over_mb = static_cast<double>(w.peak_kb - idle.peak_kb) * 1024 / 1e6;
      ratio.push_back(over_mb / file_mb);
      secs.push_back(w.map_ms < 0 ? 120 : w.map_ms / 1000);
      peaks.push_back(over_mb);
    }
    std::printf(
        "catalogue memory, %s: %.2f x (%.0f MB over the idle window, %.1f s to the "
        "window) (goal <= 3 x)\n",
        c.what, Median(ratio), Median(peaks), Median(secs));
    std::fflush(stdout);
  }
}

void ApplyRow(const Bench& b, int argc, char** argv) {
  b.Files(Catalogue(10000), SmallEnv());
  ::setenv("DISPLAY", b.display.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::setenv("MORVANE_CODEPAGE", "UTF-8", 1);
  QApplication app(argc, argv);
  mrv::ScriptedDialogService dialogs;
  mrv::RecordingDesktopServices desktop;
  MainFormOptions options;
  options.program_path = (b.prog / "Morvane").string();
  options.registry_file = (b.work / "apply.reg").string();
  options.temp_folder = (b.work / "home-apply").string();
  fs::create_directories(options.temp_folder);
  TMainForm form(options);
  form.showMaximized();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QApplication::processEvents();

  std::vector<double> times, writes;
  for (int r = 0; r < 20; ++r) {
    QListWidgetItem* item = form.ApView->item(r * 37 % form.ApView->count());
    form.ApView->setCurrentItem(item);
    form.ApViewClick();
    form.EditApClick();
    form.WorkFolder->setText(QStringLiteral("./"));  // the program folder: it exists
    form.MakeCmd->setText(QStringLiteral("make -j%1 -f%s").arg(r));
    QApplication::processEvents();
    const size_t boxes = dialogs.shown().size();
    const auto start = Clock::now();
    form.ApInfoApplyBtnClick();
    QApplication::processEvents();  // the list and the tree repaint
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // One box, the confirmation, and back to browsing: else the apply did not happen.
    if (dialogs.shown().size() != boxes + 1 || form.Editing()) {
      std::printf("catalogue one apply: the apply failed\n");
      return;
    }
    // The same file written and synced once more on its own: the part the disk takes.
    const auto write_start = Clock::now();
    form.ProjectCatalogue.UpdateFile();
    writes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - write_start).count());
  }
  std::printf(
      "catalogue one apply, 10,000 projects: %.1f ms (goal <= 15 ms); writing and "
      "syncing the file alone %.1f ms\n",
      Median(times), Median(writes));
  std::fflush(stdout);
}

int EmptyWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("empty"));
  w.showMaximized();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0) return EmptyWindow(argc, argv);
  const char* stage = std::getenv("MORVANE_STAGE_DIR");
  if (!stage || !fs::exists(fs::path(stage) / "Morvane")) {
    std::printf("catalogue: no staged workbench (MORVANE_STAGE_DIR), skipped\n");
    return 0;
  }
  Bench b;
  if (argc > 1) b.runs = std::max(1, std::atoi(argv[1]));
  const char* only = std::getenv("CATALOGUE_BENCH_ONLY");  // startup, memory or apply
  b.display = StartXvfb();
  if (b.display.empty()) {
    std::printf("catalogue: no Xvfb, skipped\n");
    return 0;
  }
  // CATALOGUE_BENCH_BUS=0 runs the windows without a session bus.
  const char* bus = std::getenv("CATALOGUE_BENCH_BUS");
  if (!bus || std::strcmp(bus, "0") != 0) b.bus = StartSessionBus();
  char tmpl[] = "/tmp/catalogue-bench-XXXXXX";
  b.work = ::mkdtemp(tmpl);
  b.prog = b.work / "prog";
  fs::create_directories(b.prog);
  fs::copy_file(fs::path(stage) / "Morvane", b.prog / "Morvane");
  b.self = fs::canonical("/proc/self/exe").string();
  auto want = [&](const char* row) { return !only || std::strcmp(only, row) == 0; };
  if (want("startup")) StartupRows(b);
  if (want("memory")) MemoryRows(b);
  if (want("apply")) ApplyRow(b, argc, argv);
  fs::remove_all(b.work);
  StopServer(bus_pid);
  StopServer(xvfb_pid);
  return 0;
}
