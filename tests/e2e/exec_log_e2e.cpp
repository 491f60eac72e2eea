// End to end under a real X server: the main window runs a build whose compiler colours its
// output, through the real driver; the log shows the colours without a single escape byte, a
// diagnostic pasted into the fresh log by a real click on the paste button starts a line of
// its own, and a real double-click on it starts the editor there. The window's picture is
// saved as exec_log.png in the folder MORVANE_E2E_OUT names (if any).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QWindow>

#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/dialog_service.h"
#include "tests/e2e/e2e_main.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using namespace mrv::e2e;

// Takes screen coordinates, so callers map widget points to global first. A failed ASSERT here
// returns only from this helper; the test itself goes on.
void ClickAt(QPoint global, int clicks) {
  std::string cmd = "xdotool mousemove --sync " + std::to_string(global.x()) + " " +
                    std::to_string(global.y()) + " click --repeat " + std::to_string(clicks) +
                    " --delay 60 1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// The staged copy wins if it holds greet.c, the file whose error the build must report; otherwise
// the source tree's copy is used.
fs::path ExampleProject() {
  fs::path staged = mrv::test::StageDir() / "examples" / "hello";
  if (fs::exists(staged / "greet.c")) return staged;
  return fs::path(MORVANE_SOURCE_DIR) / "examples" / "projects" / "hello";
}

int CountPixels(const QImage& img, QRect r, bool (*pred)(QColor)) {
  int n = 0;
  // Clipping keeps pixelColor within the image; a rectangle wholly outside it counts 0.
  r = r.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += pred(img.pixelColor(x, y)) ? 1 : 0;
  return n;
}

TEST(ExecLogE2E, ColouredBuildPasteAndJumpInTheRealWindow) {
  ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
  ASSERT_TRUE(OnPath("xdotool"));
  ASSERT_TRUE(OnPath("gcc"));
  mrv::test::TempDir dir;
  const fs::path home = dir.path() / "hello";
  fs::copy(ExampleProject(), home, fs::copy_options::recursive);
  // The pasted diagnostic names this file. It has one line, yet the editor must still get +10, the
  // number in the text.
  mrv::test::WriteFile(home / "foo.c", "int x;\n");
  fs::create_symlink(mrv::test::StageDir() / "runhost", dir.path() / "runhost");
  const std::string records = dir / "editor.log";
  // Set before any editor starts, because the child process inherits the environment.
  setenv("MRV_RECORD_FILE", records.c_str(), 1);

  MainFormOptions options;
  options.program_path = dir / "Morvane";  // no tools folder: the window's own parser jumps
  options.temp_folder = dir.path().string();
  options.registry_file = dir / "Morvane.reg";
  TMainForm form(options);
  Settings().EditorProg = mrv::test::RecorderPath().string();
  Settings().EditorOpt = "+%d %s";
  Settings().ExecWindowDisp = false;
  Settings().ViewerAuto = false;
  TMainForm::SetTextOf(form.WorkFolder, home.string() + "/");
  form.resize(1000, 700);
  form.show();
  // Waits up to about a minute (3000 times 20 ms) for the window to be on screen, since a real
  // click needs it there.
  for (int i = 0; i < 3000 && !(form.windowHandle() && form.windowHandle()->isExposed()); ++i)
    ProcessEventsFor(20);
  form.PageControl1->setCurrentWidget(form.TabSheet2);
  ProcessEventsFor(300);
  mrv::ExecLogView* log = form.ExecLog;

  // The paste into the fresh log, by a real click on the paste button.
  const std::string initial = log->buffer().Text();
  QGuiApplication::clipboard()->setText(QStringLiteral("foo.c(10): error"));
  ProcessEventsFor(100);
  ASSERT_TRUE(form.SpeedButton1->isVisible());
  ASSERT_EQ(QGuiApplication::clipboard()->text().toStdString(), "foo.c(10): error");
  ClickAt(form.SpeedButton1->mapToGlobal(form.SpeedButton1->rect().center()), 1);
  ProcessEventsFor(300);
  ASSERT_EQ(log->buffer().Text(), initial + "\r\nfoo.c(10): error\r\n");
  const QPoint on_pasted =
      log->PointOfOffset(log->buffer().LineStart(1) + 2) + QPoint(2, log->LineHeight() / 2);
  ClickAt(log->viewport()->mapToGlobal(on_pasted), 2);
  std::vector<mrv::test::Recording> recs;
  for (int i = 0; i < 1500 && recs.empty(); ++i) {
    ProcessEventsFor(40);
    recs = mrv::test::ReadRecordings(records);
  }
  ASSERT_EQ(recs.size(), 1u) << "no editor started from the pasted line";
  EXPECT_EQ(recs[0].args.front(), "+10");
  EXPECT_EQ(fs::path(recs[0].args.back()).filename(), "foo.c");

  // The coloured build.
  mrv::ScriptedDialogService dialogs;
  TMainForm::SetTextOf(form.MakeFile, "hello.mak");
  // gcc colours its output by default only on a terminal, so the flag forces the escape sequences
  // that the log has to turn into styles.
  TMainForm::SetTextOf(form.MakeCmd,
                       "make -f%s CC=gcc \"CFLAGS=-Wall -fdiagnostics-color=always\"");
  form.RunCommand(1);
  // 2 is the exit status of make when a recipe fails, here on the error in greet.c.
  ASSERT_EQ(form.StatusText(0), "2") << log->buffer().Text();
  const std::string text = log->buffer().Text();
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  // LineCount() stands for not found, as no line has that index; with several matches the last one
  // counts.
  size_t error_line = log->buffer().LineCount();
  for (size_t i = 0; i < log->buffer().LineCount(); ++i)
    if (log->buffer().Line(i).starts_with("greet.c:8:") &&
        log->buffer().Line(i).find("error") != std::string_view::npos)
      error_line = i;
  ASSERT_LT(error_line, log->buffer().LineCount()) << text;
  const size_t error_at = log->buffer().LineStart(error_line);
  // Twelve characters cover a location such as greet.c:8:28.
  EXPECT_TRUE(log->buffer().HasStyles(error_at, error_at + 12));

  // Uncoloured diagnostics take the colour of their kind; the caret goes on the error.
  QGuiApplication::clipboard()->setText(
      QStringLiteral("greet.c:8:28: warning: pasted, not coloured by the build\n"
                     "greet.c:8:28: note: a note\n"
                     "In file included from hello.c:3:"));
  ProcessEventsFor(100);
  form.SpeedButton1Click();
  log->setFocus();
  // error_at was measured before this second paste, so it still marks the error only because the
  // pasted text goes in after it.
  const size_t error_row = log->DisplayLineOfOffset(error_at);
  log->SetCaretOffset(error_at + 3);
  log->ScrollCaretIntoView();
  ProcessEventsFor(300);
  const QImage shot = form.grab().toImage();
  if (const char* out = std::getenv("MORVANE_E2E_OUT")) {
    fs::create_directories(out);
    shot.save(QString::fromStdString((fs::path(out) / "exec_log.png").string()));
  }
  const QImage view = log->viewport()->grab().toImage();
  const int row_y = static_cast<int>(error_row - log->FirstVisibleLine()) * log->LineHeight();
  const QRect error_row_rect(0, row_y, view.width(), log->LineHeight());
  // A range of reds, not one exact colour, so that smoothed glyph edges count too.
  EXPECT_GT(
      CountPixels(view, error_row_rect,
                  [](QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }),
      10);
  // Needs more matching pixels than half the width, so a few stray ones cannot pass for the caret
  // line's background.
  EXPECT_GT(CountPixels(view, error_row_rect,
                        [](QColor c) { return c == mrv::ExecLogView::kCaretLineColor; }),
            view.width() / 2);
}

}  // namespace

int main(int argc, char** argv) { return mrv::e2e::RunTestsOnXvfb(argc, argv); }
