// Find in the execution log at its full size (about 200 MB in 3 M lines, some of them cut by
// the 80-byte assembly): the longest event-loop pause while the find bar searches a log where
// the text is not, the whole search's time, a repaint with the marks on, and the copy and the
// save's text of the whole log.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/codepage.h"
#include "core/line_assembler.h"
#include "core/log_find.h"
#include "core/log_text.h"
#include "widgets/ExecLogView.h"
#include "widgets/LogFindBar.h"

namespace {

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

/// Runs the bar's search to its end and reports the longest gap between two event-loop turns.
void TimeBarSearch(mrv::LogFindBar& bar, const char* label, bool next) {
  QElapsedTimer gap;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, gap.nsecsElapsed());
    gap.restart();
  });
  ticker.start();
  auto t0 = std::chrono::steady_clock::now();
  gap.start();
  if (next)
    bar.FindNext();
  else
    bar.FindPrevious();
  longest = std::max(longest, gap.nsecsElapsed());  // the first slice, run at once
  gap.restart();
  while (bar.Searching()) QApplication::processEvents();
  std::printf("log_find (%s): whole log searched in %.0f ms, longest event-loop pause %.1f ms\n",
              label, Ms(t0), longest / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  mrv::CodePage::SetCurrent(mrv::CodePage::FromName("UTF-8"));
  mrv::ExecLogView view;
  view.resize(900, 600);
  view.show();
  mrv::LogFindBar bar(&view);
  QApplication::processEvents();

  // Compiler-like output, one line in 50 a long one that the assembly cuts.
  mrv::LineAssembler assembler([&](const mrv::LogBatch& lines) { view.buffer().Append(lines); });
  std::string block;
  for (int i = 0; view.buffer().LineCount() < 3000000; ++i) {
    block += "src/module" + std::to_string(i % 97) + ".c:" + std::to_string(i % 5000) +
             ":12: warning: unused variable 'tmp" + std::to_string(i) + "' [-Wunused]\r";
    if (i % 50 == 0) block += std::string(150, '-') + " Überlänge ─ 長い行\r";
    if (block.size() > (1 << 20)) {
      assembler.Feed(block);
      block.clear();
    }
  }
  assembler.Feed(block);
  view.Changed();
  QApplication::processEvents();
  const mrv::ExecLogBuffer& log = view.buffer();
  std::printf("log_find: log of %.0f MB in %zu lines\n", log.ByteSize() / 1e6, log.LineCount());

  view.SetCaretOffset(0);
  bar.Open();
  for (bool match_case : {false, true}) {
    bar.FindText->setText(QStringLiteral("NoSuchText"));
    bar.FindCaseBox->setChecked(match_case);
    TimeBarSearch(bar, match_case ? "case kept, forward" : "case ignored, forward", true);
  }
  TimeBarSearch(bar, "case kept, backward", false);

  // A full view with every line holding marks.
  bar.FindText->setText(QStringLiteral("unused"));
  bar.FindNext();
  while (bar.Searching()) QApplication::processEvents();
  {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) view.viewport()->repaint();
    std::printf("log_find: repaint of the full view with marks: %.2f ms (%zu rows)\n", Ms(t0) / 20,
                view.VisibleLineCount());
  }
  // One search step as the bar takes it, at its worst over the log.
  {
    mrv::LogPattern pattern("NoSuchText", false);
    mrv::LogSearch search(log, pattern, mrv::LogSearch::Direction::Forward, 0);
    double worst = 0;
    while (search.state() == mrv::LogSearch::State::Running) {
      auto t0 = std::chrono::steady_clock::now();
      search.Step(log, 256 * 1024);
      worst = std::max(worst, Ms(t0));
    }
    std::printf("log_find: longest step of 256 KB: %.2f ms\n", worst);
  }
  // The copy's and the save's text of the whole log.
  {
    auto t0 = std::chrono::steady_clock::now();
    std::string text = mrv::WrittenText(log, 0, log.ByteSize());
    double written = Ms(t0);
    auto t1 = std::chrono::steady_clock::now();
    std::string utf8 = mrv::WrittenUtf8(log, 0, log.ByteSize(), mrv::CodePage::Current());
    double converted = Ms(t1);
    view.SelectAll();
    auto t2 = std::chrono::steady_clock::now();
    view.Copy();
    std::printf(
        "log_find: the whole log as written: %.0f ms, as UTF-8: %.0f ms (%.0f MB), select all "
        "and copy: %.0f ms\n",
        written, converted, utf8.size() / 1e6, Ms(t2));
  }
  return 0;
}
