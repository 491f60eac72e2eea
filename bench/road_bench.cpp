// The road of a build, headless: the real main window (offscreen), the real driver runhost,
// the relay pipe, the line assembler and the log view, with a child that prints compiler-like
// lines. For comparison the same output goes through cat into a pipe in the same run.
// Prints MB/s into the log, the longest stall of the event loop during the flood (a 10 ms
// timer measuring its gaps) and the peak memory against the log's text size.
//   road_bench [MB] [colour]   run the benchmark (default 100 MB); colour: as gcc colours
//   road_bench --generate MB [colour]   the child: print MB megabytes of lines
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "bench/bench_support.h"
#include "bench/bench_window.h"
#include "core/quoting.h"
#include "forms/EnvSetup.h"
#include "widgets/ExecLogView.h"
#include "forms/Main.h"
#include "platform/dialog_service.h"
#include "platform/desktop_services.h"

namespace {

using Clock = std::chrono::steady_clock;

int Generate(long megabytes, bool colour) {
  const long total = megabytes * 1000 * 1000;
  static char buf[1 << 16];
  size_t fill = 0;
  long written = 0;
  for (long i = 0; written < total; ++i) {
    char line[256];
    int n;
    if (i % 7 == 3) {
      // Some lines run past the log's 80-byte limit, as long diagnostics do.
      n = colour
              ? std::snprintf(line, sizeof line,
                              "\x1b[01m\x1b[Ksrc/engine/module_%03ld/translation_unit_%04ld.cpp:"
                              "%ld:%ld:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror:\x1b[m\x1b[K no "
                              "matching function for call to 'frobnicate(const Widget&, int)'\n",
                              i % 500, i % 9973, i % 4000 + 1, i % 80 + 1)
              : std::snprintf(line, sizeof line,
                              "src/engine/module_%03ld/translation_unit_%04ld.cpp:%ld:%ld: error: "
                              "no matching function for call to 'frobnicate(const Widget&, "
                              "int)'\n",
                              i % 500, i % 9973, i % 4000 + 1, i % 80 + 1);
    } else {
      n = colour ? std::snprintf(line, sizeof line,
                                 "\x1b[01m\x1b[Ksrc/engine/module_%03ld/unit_%04ld.cpp:%ld:%ld:"
                                 "\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning:\x1b[m\x1b[K unused "
                                 "variable 'tmp%ld'\n",
                                 i % 500, i % 9973, i % 4000 + 1, i % 80 + 1, i % 100)
                 : std::snprintf(line, sizeof line,
                                 "src/engine/module_%03ld/unit_%04ld.cpp:%ld:%ld: warning: unused "
                                 "variable 'tmp%ld'\n",
                                 i % 500, i % 9973, i % 4000 + 1, i % 80 + 1, i % 100);
    }
    if (fill + n > sizeof buf) {
      if (std::fwrite(buf, 1, fill, stdout) != fill) return 1;
      fill = 0;
    }
    std::memcpy(buf + fill, line, n);
    fill += n;
    written += n;
  }
  std::fwrite(buf, 1, fill, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

using mrv::bench::PeakRssKb;
using mrv::bench::SelfPath;

// The same bytes through cat into a pipe that this process drains.
double CatMbPerSecond(const std::string& generator, long megabytes, const std::string& colour_arg,
                      size_t* bytes_out) {
  std::string cmd = generator + " --generate " + std::to_string(megabytes) + colour_arg + " | cat";
  auto start = Clock::now();
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  static char buf[1 << 16];
  size_t total = 0, n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) total += n;
  pclose(p);
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  *bytes_out = total;
  return total / 1e6 / secs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0)
    return Generate(std::atol(argv[2]), argc >= 4 && std::strcmp(argv[3], "colour") == 0);
  const long megabytes = argc >= 2 ? std::atol(argv[1]) : 100;
  const bool colour = argc >= 3 && std::strcmp(argv[2], "colour") == 0;
  const std::string colour_arg = colour ? " colour" : "";

  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  namespace fs = std::filesystem;
  const fs::path stage = mrv::bench::StagedProgramFolder();
  if (!fs::exists(stage / "runhost")) {
    std::fprintf(stderr, "road_bench: no runhost in %s\n", stage.c_str());
    return 2;
  }
  fs::path work = fs::temp_directory_path() / ("road_bench." + std::to_string(getpid()));
  fs::create_directories(work);

  mrv::ScriptedDialogService dialogs;     // answers the confirmation with OK
  mrv::RecordingDesktopServices desktop;  // no bell
  const MainFormOptions options = mrv::bench::WindowOptions(stage, work);
  TMainForm form(options);
  mrv::bench::RunPlainIn(form, work);
  form.resize(1000, 700);
  form.show();
  app.processEvents();

  const std::string generator = mrv::QuoteText(SelfPath());
  TMainForm::SetTextOf(form.EtcCmd,
                       generator + " --generate " + std::to_string(megabytes) + colour_arg);

  // The event loop's pulse: a 10 ms timer; its longest gap is the longest stall.
  QElapsedTimer pulse;
  qint64 longest_gap = 0;
  bool measuring = false;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (measuring) longest_gap = std::max(longest_gap, pulse.elapsed());
    pulse.restart();
    measuring = true;
  });
  timer.start();

  auto start = Clock::now();
  form.RunCommand(3);
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  timer.stop();

  const size_t log_bytes = form.ExecLog->buffer().ByteSize();
  const double road_mbs = log_bytes / 1e6 / secs;
  const long peak_kb = PeakRssKb();
  size_t cat_bytes = 0;
  const double cat_mbs = CatMbPerSecond(generator, megabytes, colour_arg, &cat_bytes);

  std::printf("road_bench: %ld MB of compiler-like lines%s\n", megabytes,
              colour ? ", coloured as gcc colours them (the log's MB/s count the plain text)" : "");
  std::printf("  into the log:   %.1f MB/s (%zu bytes, %zu lines, %.2f s, exit %s)\n", road_mbs,
              log_bytes, form.ExecLog->buffer().LineCount(), secs, form.StatusText(0).c_str());
  std::printf("  through cat:    %.1f MB/s (%zu bytes)\n", cat_mbs, cat_bytes);
  std::printf("  longest stall:  %lld ms between two ticks of the 10 ms timer\n",
              static_cast<long long>(longest_gap));
  std::printf("  peak memory:    %.1f MB = %.2f x the log's text size\n", peak_kb / 1024.0,
              peak_kb * 1024.0 / static_cast<double>(log_bytes ? log_bytes : 1));
  const bool ok = road_mbs >= 30 && longest_gap <= 100 &&
                  peak_kb * 1024.0 < 4.0 * static_cast<double>(log_bytes);
  std::printf("  targets (>= 30 MB/s, stall <= 100 ms, memory < 4x): %s\n", ok ? "met" : "MISSED");
  fs::remove_all(work);
  return 0;
}
