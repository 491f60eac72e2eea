// The tag jump in a huge log: a double-click on a diagnostic of a log of 1.44 M compiler-like
// lines (with the folders of nested sub-makes announced all along), in the real window, up to
// the editor's start. Before: the scan of the log above the line that the jump used to make,
// taken in the same run on the same log; after: the jump itself, which looks its line's
// folders up in the index fed while the lines arrived. Also what feeding the index costs.
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/make_directories.h"
#include "core/tag_jump.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/hot_keys.h"
#include "widgets/ExecLogView.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  mrv::CodePage::SetCurrent(mrv::CodePage::FromName("UTF-8"));
  const size_t kLines = 1440000;
  fs::path work = fs::temp_directory_path() / ("tag_jump_bench." + std::to_string(getpid()));
  const std::string home = (work / "proj").string() + "/";
  fs::create_directories(home);
  std::ofstream(home + "main.c") << "int main;\n";

  // make -C over 97 folders in turn, each announced, with nested sub-makes inside: 69-byte
  // lines of warnings in between; the clicked lines name a file in the folder open above.
  std::string text;
  text.reserve(kLines * 71);
  size_t lines = 0;
  std::vector<size_t> diagnostics;
  for (int part = 0; lines < kLines; ++part) {
    const std::string folder = home + "part" + std::to_string(part % 97);
    fs::create_directories(folder);
    if (part < 97) std::ofstream(folder + "/unit.c") << "int unit;\n";
    text += "make[1]: Entering directory '" + folder + "'\r\n";
    text += "make[2]: Entering directory '" + folder + "/sub'\r\n";
    text += "make[2]: Leaving directory '" + folder + "/sub'\r\n";
    lines += 3;
    for (int k = 0; k < 2000 && lines < kLines - 2; ++k, ++lines) {
      char row[96];
      std::snprintf(row, sizeof row,
                    "src/module%02d.c:%04d:12: warning: unused variable 'tmp%06d'\r\n", k % 97,
                    k % 5000, k);
      text += row;
    }
    diagnostics.push_back(lines);
    text += "unit.c:1:5: error: expected ';' before 'return'\r\n";
    text += "make[1]: Leaving directory '" + folder + "'\r\n";
    lines += 2;
  }
  // The last diagnostic stays inside its folder.
  text += "make[1]: Entering directory '" + home + "part0'\r\n";
  diagnostics.push_back(lines + 1);
  text += "unit.c:1:5: error: expected ';' before 'return'\r\n";
  lines += 2;

  mrv::RecordingHotKeys hot_keys;  // the desktop's keys are not the benchmark's
  MainFormOptions options;
  options.program_path = (work / "Morvane").string();  // no tools/lineleap: the direct way
  options.registry_file = (work / "Morvane.reg").string();
  options.temp_folder = work.string();
  TMainForm form(options);
  TMainForm::SetTextOf(form.WorkFolder, home);
  Settings().EditorProg = "/bin/true";
  Settings().EditorOpt = "+%d %s";
  form.resize(1000, 700);
  form.show();
  app.processEvents();

  auto t0 = Clock::now();
  form.ExecLog->SetLogText(text);
  const double set_ms = Ms(t0);
  const mrv::ExecLogBuffer& log = form.ExecLog->buffer();
  std::printf("tag_jump: log of %zu lines (%.0f MB) set in %.0f ms, index fed with it\n",
              log.LineCount(), text.size() / 1e6, set_ms);

  // What the index costs per line as lines arrive (fed again from the window's buffer).
  {
    mrv::LogContextIndex index;
    auto t = Clock::now();
    index.Add(log, 0, log.LineCount() - 1);
    const double ms = Ms(t);
    std::printf("tag_jump: feeding the index: %.0f ms for the log = %.0f ns a line\n", ms,
                ms * 1e6 / static_cast<double>(log.LineCount()));
  }

  auto jump_at = [&](size_t line) {
    form.ExecLog->SetCaretOffset(log.LineStart(line) + 1);
    auto t = Clock::now();
    form.ExecLogDblClick();
    return Ms(t);
  };
  auto scan_at = [&](size_t line) {
    // The jump as it was: the folders read from the log above the line, then the rest.
    auto t = Clock::now();
    std::string row(log.Line(line));
    std::vector<std::string> folders =
        mrv::TagJumpFolders(mrv::OpenMakeDirectories(log, line, home), home);
    mrv::TagJumpWorkFolder(row, folders);
    mrv::DirectTagJumpCommand(row, folders, "/bin/true", "+%d %s");
    return Ms(t);
  };
  auto lookup_at = [&](size_t line) {
    auto t = Clock::now();
    form.LogContexts->Context(log, line, home);
    return Ms(t);
  };
  bool met = true;
  for (size_t line :
       {diagnostics.front(), diagnostics[diagnostics.size() / 2], diagnostics.back()}) {
    std::vector<double> scan, lookup, after;
    for (int run = 0; run < 5; ++run) {
      scan.push_back(scan_at(line));
      lookup.push_back(lookup_at(line));
      after.push_back(jump_at(line));
      app.processEvents();
    }
    const double s = Median(scan), l = Median(lookup), a = Median(after);
    met = met && a <= 30;
    // Before: the same jump with the scan of the log above in place of the index's lookup.
    std::printf(
        "tag_jump: double-click on line %zu of %zu -> editor started: before %.1f ms, after "
        "%.1f ms (median of 5; goal <= 30 ms); folders by scan %.1f ms, by index %.3f ms\n",
        line + 1, log.LineCount(), a - l + s, a, s, l);
  }
  std::printf("tag_jump: goal %s\n", met ? "met" : "MISSED");
  fs::remove_all(work);
  return 0;
}
