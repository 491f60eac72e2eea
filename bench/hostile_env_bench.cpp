// A hostile environment file: one line of many megabytes in COMMON. The main window (offscreen)
// loads it and F8 is pressed; the composition is refused. Prints the time from load to the
// refusal and the peak memory against the file's size.
//   hostile_env_bench [MB]   the line's size (default 200 MB)
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/environment.h"
#include "forms/Main.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"

namespace {

long PeakRssKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc >= 2 ? std::atol(argv[1]) : 200;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  namespace fs = std::filesystem;
  fs::path work = fs::temp_directory_path() / ("hostile_env_bench." + std::to_string(getpid()));
  fs::create_directories(work);
  {
    std::ofstream env(work / "Morvane.env", std::ios::binary);
    env << "[COMMON]\r\nHUGE=";
    const std::string chunk(1 << 20, 'h');
    for (long i = 0; i < megabytes; ++i) env << chunk;
    env << "\r\n[app]\r\nX=1\r\n";
  }
  const long rss_before = PeakRssKb();

  mrv::ScriptedDialogService dialogs;
  mrv::RecordingDesktopServices desktop;
  MainFormOptions options;
  options.program_path = (work / "Morvane").string();
  options.registry_file = (work / "Morvane.reg").string();
  options.temp_folder = work.string();
  auto start = std::chrono::steady_clock::now();
  TMainForm form(options);  // reads the environment file beside the program
  auto loaded = std::chrono::steady_clock::now();
  TMainForm::SetTextOf(form.WorkFolder, work.string());
  TMainForm::SetTextOf(form.EnvSelect, "app");
  form.RunCommand(1);
  auto refused = std::chrono::steady_clock::now();
  const bool was_refused =
      dialogs.Texts() ==
      std::vector<std::string>{mrv::CodePage::Current().FromUtf8(mrv::kEnvTooLargeMessage)};
  std::printf("hostile env: %ld MB line, load %.2f s, F8 to refusal %.2f s, refused %s\n",
              megabytes, std::chrono::duration<double>(loaded - start).count(),
              std::chrono::duration<double>(refused - loaded).count(), was_refused ? "yes" : "NO");
  std::printf("hostile env: peak memory %.0f MB (%.0f MB before the window)\n",
              PeakRssKb() / 1024.0, rss_before / 1024.0);
  fs::remove_all(work);
  return was_refused ? 0 : 1;
}
