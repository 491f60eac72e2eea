// Throughput of the execution log on compiler-like output, fed as the runner feeds it: reads of
// 250 bytes through the line assembler into the log view, one event-loop turn (with repaint)
// after every read, the view shown (offscreen unless a display is set).
#include <chrono>
#include <cstdio>
#include <string>

#include <QApplication>

#include "core/line_assembler.h"
#include "widgets/ExecLogView.h"

namespace {

void Run(const char* label, const char* open_quote, const char* close_quote,
         bool coloured = false) {
  // As gcc colours a diagnostic: the place bold, the kind in its colour, quoted names bold.
  const std::string bold = coloured ? "\x1b[01m\x1b[K" : "";
  const std::string magenta = coloured ? "\x1b[01;35m\x1b[K" : "";
  const std::string off = coloured ? "\x1b[m\x1b[K" : "";
  mrv::ExecLogView view;
  view.resize(900, 600);
  view.show();
  QApplication::processEvents();

  std::string output;
  for (int i = 0; output.size() < (16u << 20); ++i) {
    output += bold + "src/module" + std::to_string(i % 97) + ".c:" + std::to_string(i % 5000) +
              ":12:" + off + " " + magenta + "warning: " + off + "unused variable " + open_quote +
              bold + "tmp" + std::to_string(i) + off + close_quote + " [" + magenta + "-Wunused" +
              off + "]\n";
  }
  for (char& c : output) {
    if (c == '\n') c = 13;  // the driver sends line ends as 13
  }
  mrv::LineAssembler assembler([&](const mrv::LogBatch& lines) { view.AppendOutput(lines); });
  auto start = std::chrono::steady_clock::now();
  for (size_t pos = 0; pos < output.size(); pos += 250) {
    assembler.Feed(std::string_view(output).substr(pos, 250));
    QApplication::processEvents();
  }
  auto end = std::chrono::steady_clock::now();
  double seconds = std::chrono::duration<double>(end - start).count();
  std::printf(
      "exec_log (%s): %.1f MB in %.2f s = %.1f MB/s, %zu lines, one event-loop turn per "
      "250-byte read\n",
      label, output.size() / 1e6, seconds, output.size() / 1e6 / seconds,
      view.buffer().LineCount());

  // What one repaint of a full view costs.
  {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) view.viewport()->repaint();
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("exec_log (%s): repaint of the full view: %.2f ms (%zu rows)\n", label, ms / 20,
                view.VisibleLineCount());
  }

  // A new width lays every line out again, once, at the next turn: the stall of a resize (at
  // 300 px nearly every line wraps).
  for (int width : {500, 300, 900}) {
    auto t0 = std::chrono::steady_clock::now();
    view.resize(width, 600);
    QApplication::processEvents();
    view.DisplayLineCount();
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("exec_log (%s): re-wrap to %d px: %.1f ms, %zu display lines\n", label, width, ms,
                view.DisplayLineCount());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Run("ASCII", "'", "'");
  Run("UTF-8 quotes", "\xE2\x80\x98", "\xE2\x80\x99");
  Run("gcc colours", "\xE2\x80\x98", "\xE2\x80\x99", true);
  return 0;
}
