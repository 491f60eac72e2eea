// What the problems list costs: the reading of the log's lines into the list, per line, on
// compiler-like output where every line is a diagnostic (its worst case) and on build output
// with few diagnostics; and the road of a build (the real main window offscreen, the real
// driver) with the list following the log against the same road with the list cut off, with
// the time the list needs after the flood to catch up.
//   problems_bench [MB]                  run the benchmark (default 100 MB)
//   problems_bench --generate MB         the child: print MB megabytes of lines
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "bench/bench_window.h"
#include "core/codepage.h"
#include "core/exec_log_buffer.h"
#include "core/problem_list.h"
#include "core/quoting.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "widgets/ExecLogView.h"
#include "widgets/ProblemsView.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Line i of the flood: a warning, and every seventh an error longer than 80 bytes.
int FloodLine(long i, char* line, size_t size) {
  if (i % 7 == 3)
    return std::snprintf(line, size,
                         "src/engine/module_%03ld/translation_unit_%04ld.cpp:%ld:%ld: error: no "
                         "matching function for call to 'frobnicate(const Widget&, int)'\n",
                         i % 500, i % 9973, i % 4000 + 1, i % 80 + 1);
  return std::snprintf(line, size,
                       "src/engine/module_%03ld/unit_%04ld.cpp:%ld:%ld: warning: unused variable "
                       "'tmp%ld'\n",
                       i % 500, i % 9973, i % 4000 + 1, i % 80 + 1, i % 100);
}

int Generate(long megabytes) {
  const long total = megabytes * 1000 * 1000;
  static char buf[1 << 16];
  size_t fill = 0;
  long written = 0;
  for (long i = 0; written < total; ++i) {
    char line[256];
    const int n = FloodLine(i, line, sizeof line);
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

/// ns per line of ProblemList::Add over a log of `lines` lines made by make_line.
template <typename MakeLine>
double AddCost(long lines, MakeLine make_line, size_t* entries) {
  mrv::ExecLogBuffer log;
  std::string text;
  char line[256];
  for (long i = 0; i < lines; ++i) {
    make_line(i, line, sizeof line);
    text += line;
    text.back() = '\r';
    text += '\n';
  }
  log.Append(text);
  mrv::ProblemList list;
  auto start = Clock::now();
  for (size_t at = 0; at < log.LineCount() - 1; at += 256)
    list.Add(log, at, std::min(at + 256, log.LineCount() - 1));
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  *entries = list.EntryCount();
  return secs * 1e9 / static_cast<double>(log.LineCount() - 1);
}

using mrv::bench::SelfPath;

struct RoadFigures {
  double mbs = 0;
  double catch_up_secs = 0;
  size_t rows = 0;
};

RoadFigures Road(const std::filesystem::path& stage, const std::filesystem::path& work,
                 long megabytes, bool with_list) {
  const MainFormOptions options = mrv::bench::WindowOptions(stage, work);
  TMainForm form(options);
  mrv::bench::RunPlainIn(form, work);
  form.resize(1000, 700);
  form.show();
  QApplication::processEvents();
  if (!with_list) QObject::disconnect(form.ExecLog, nullptr, form.ProblemsList, nullptr);
  TMainForm::SetTextOf(form.EtcCmd,
                       mrv::QuoteText(SelfPath()) + " --generate " + std::to_string(megabytes));
  auto start = Clock::now();
  form.RunCommand(3);
  RoadFigures f;
  f.mbs = form.ExecLog->buffer().ByteSize() / 1e6 /
          std::chrono::duration<double>(Clock::now() - start).count();
  auto ended = Clock::now();
  while (form.ProblemsList->Pending()) QApplication::processEvents();
  f.catch_up_secs = std::chrono::duration<double>(Clock::now() - ended).count();
  f.rows = form.ProblemsList->Problems().RowCount();
  return f;
}

using mrv::bench::PeakRssKb;

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0) return Generate(std::atol(argv[2]));
  const long megabytes = argc >= 2 ? std::atol(argv[1]) : 100;
  mrv::CodePage::SetCurrent(mrv::CodePage::FromName("UTF-8"));

  size_t entries = 0;
  const double flood_ns = AddCost(1000000, FloodLine, &entries);
  std::printf("problems_bench: reading lines into the list\n");
  std::printf("  every line a diagnostic: %.0f ns per line (%zu entries)\n", flood_ns, entries);
  const double build_ns = AddCost(
      1000000,
      [](long i, char* line, size_t size) {
        if (i % 100 == 0) return FloodLine(i, line, size);
        if (i % 3 == 0)
          return std::snprintf(line, size,
                               "[%ld/%ld] Building CXX object src/CMakeFiles/m.dir/u%ld.cpp.o\n", i,
                               1000000L, i);
        return std::snprintf(line, size, "g++ -O2 -Wall -Isrc -c src/engine/unit.cpp -o unit.o\n");
      },
      &entries);
  std::printf("  a build with 1 %% diagnostics: %.0f ns per line (%zu entries)\n", build_ns,
              entries);

  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  namespace fs = std::filesystem;
  const fs::path stage = mrv::bench::StagedProgramFolder();
  if (!fs::exists(stage / "runhost")) {
    std::fprintf(stderr, "problems_bench: no runhost in %s\n", stage.c_str());
    return 2;
  }
  fs::path work = fs::temp_directory_path() / ("problems_bench." + std::to_string(getpid()));
  fs::create_directories(work);
  mrv::ScriptedDialogService dialogs;
  mrv::RecordingDesktopServices desktop;
  // Each road twice, alternating, the better of each counted: the machine's noise is large.
  RoadFigures without = Road(stage, work, megabytes, false);
  RoadFigures with = Road(stage, work, megabytes, true);
  const RoadFigures without2 = Road(stage, work, megabytes, false);
  const RoadFigures with2 = Road(stage, work, megabytes, true);
  if (without2.mbs > without.mbs) without = without2;
  if (with2.mbs > with.mbs) with = with2;
  std::printf(
      "  the road, %ld MB of diagnostics: %.1f MB/s with the list, %.1f MB/s without "
      "(%.3f)\n",
      megabytes, with.mbs, without.mbs, with.mbs / without.mbs);
  std::printf("  the list after the flood: %zu rows, caught up %.2f s after the run's end\n",
              with.rows, with.catch_up_secs);
  std::printf("  peak memory: %.1f MB\n", PeakRssKb() / 1024.0);
  fs::remove_all(work);
  return 0;
}
