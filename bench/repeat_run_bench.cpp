// Many make runs in a row through the real main window (offscreen) and the real driver runhost,
// as a user pressing F8 all day: prints the heap (bytes in use, bytes the allocator holds) and
// the resident size every few hundred runs. The heap in use must stay flat, and so must what
// the process holds.
//   repeat_run_bench [RUNS]   (default 2000)
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/environment.h"
#include "forms/EnvSetup.h"
#include "bench/bench_window.h"
#include "forms/Main.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"

namespace {

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void Report(int runs) {
  struct mallinfo2 mi = mallinfo2();
  std::printf("repeat_run: %5d runs  heap in use %8.2f MB  held %8.2f MB  rss %8.2f MB\n", runs,
              mi.uordblks / 1048576.0, (mi.arena + mi.hblkhd) / 1048576.0, RssKb() / 1024.0);
  std::fflush(stdout);
}

// Lines of output of run i: MRV_BENCH_VARY=1 gives builds of different sizes (mostly short,
// every tenth a long one); otherwise every run is the same build of 2,000 lines.
int RunLines(int i) {
  static const char* env = std::getenv("MRV_BENCH_VARY");
  static const bool vary = env && env[0] == '1';
  return vary ? (i % 10 == 0 ? 60000 : 200 + i % 7 * 300) : 2000;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc >= 2 ? std::atoi(argv[1]) : 2000;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  namespace fs = std::filesystem;
  const char* stage_env = std::getenv("MORVANE_STAGE_DIR");
  fs::path stage = stage_env ? fs::path(stage_env)
                             : fs::read_symlink("/proc/self/exe").parent_path() / ".." / "stage";
  stage = fs::weakly_canonical(stage);
  fs::path work = fs::temp_directory_path() / ("repeat_run_bench." + std::to_string(getpid()));
  fs::create_directories(work);

  // The confirmation is the real message box, answered with its default button as soon as it
  // is open, as a user pressing Enter.
  mrv::RecordingDesktopServices desktop;
  // The box is painted before it is answered, as a user sees it.
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || !box->defaultButton()) return;
    box->grab();
    box->defaultButton()->click();
  });
  answer.start();
  const MainFormOptions options = mrv::bench::WindowOptions(stage, work);
  TMainForm form(options);
  // A desktop session's environment: the workbench's own, with a large colour list.
  form.ProcessEnvironmentSource = [] {
    std::vector<std::string> env = mrv::ProcessEnvironment();
    env.push_back("LS_COLORS=" + std::string(1700, 'c'));
    return env;
  };
  TMainForm::SetTextOf(form.WorkFolder, work.string());
  form.resize(1000, 700);
  form.show();
  app.processEvents();
  const std::string line =
      "seq -f \"src/foo.c(%g): error: undeclared identifier in a long line\" 1 ";
  size_t first = 0;
  for (int i = 1; i <= runs; ++i) {
    TMainForm::SetTextOf(form.EtcCmd, line + std::to_string(RunLines(i)));
    form.RunCommand(3);
    if (i == 10 || i % (runs / 10 > 0 ? runs / 10 : 1) == 0) Report(i);
    if (i == 100) first = mallinfo2().uordblks;
  }
  // After the caches have settled, what the heap in use gains per run.
  if (runs > 100) {
    const double per_run =
        (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(first)) / (runs - 100);
    std::printf(
        "repeat_run: heap in use grows %.0f bytes a run after run 100 (target < 1024): %s\n",
        per_run, per_run < 1024 ? "met" : "MISSED");
  }
  fs::remove_all(work);
  return 0;
}
