// End to end under a real X server with a window manager (openbox): the main window builds a
// project with three compiler errors and a warning through the real make, compiler and driver;
// the problems list shows them, a real click on its warning switch leaves the errors, and F4
// typed for real three times starts the editor (the recording stand-in, through the installed
// tag-jump tool) at each error in turn; Shift+F4 walks back and round the start with a bell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTableView>
#include <QToolButton>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "tests/e2e/e2e_main.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"
#include "widgets/ProblemsView.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace mrv::e2e;

bool wm_running = false;

TEST(ProblemsE2E, F4ThreeTimesOpensTheEditorAtEachErrorOfARealBuild) {
  ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
  ASSERT_TRUE(wm_running) << "openbox did not start";
  ASSERT_TRUE(OnPath("xdotool"));
  fs::path lineleap = mrv::test::StageDir() / "tools" / "lineleap";
  ASSERT_TRUE(fs::exists(lineleap)) << lineleap;

  mrv::test::TempDir dir;
  fs::path home = dir.path() / "errors";
  mrv::test::WriteFile(home / "Makefile", "all:\n\tgcc -Wall -c first.c second.c\n");
  mrv::test::WriteFile(home / "first.c",
                       "int f(void)\n"
                       "{\n"
                       "    int unused = 0;\n"
                       "    return missing_one;\n"
                       "}\n"
                       "\n"
                       "int g(void) { return missing_two; }\n");
  mrv::test::WriteFile(home / "second.c",
                       "/* The third error. */\n"
                       "int h(void) { return missing_three; }\n"
                       "\n"
                       "int k(void)\n"
                       "{\n"
                       "    int spare = 0;\n"
                       "    return 0;\n"
                       "}\n");
  fs::create_directories(dir.path() / "tools");
  fs::create_symlink(lineleap, dir.path() / "tools" / "lineleap");
  fs::create_symlink(mrv::test::StageDir() / "runhost", dir.path() / "runhost");
  const std::string records = dir / "editor.log";
  setenv("MRV_RECORD_FILE", records.c_str(), 1);

  MainFormOptions options;
  options.program_path = dir / "Morvane";
  options.temp_folder = dir.path().string();
  options.registry_file = dir / "Morvane.reg";
  TMainForm form(options);
  Settings().EditorProg = mrv::test::RecorderPath().string();
  Settings().EditorOpt = "+%d %s";
  Settings().ExecWindowDisp = false;
  Settings().ViewerAuto = false;
  TMainForm::SetTextOf(form.WorkFolder, home.string() + "/");
  form.show();
  for (int i = 0; i < 3000 && !(form.windowHandle() && form.windowHandle()->isExposed()); ++i)
    ProcessEventsFor(20);
  ProcessEventsFor(300);

  mrv::ScriptedDialogService dialogs;     // the run's confirmation
  mrv::RecordingDesktopServices desktop;  // counts the bell at the wrap-around
  TMainForm::SetTextOf(form.MakeFile, "Makefile");
  TMainForm::SetTextOf(form.MakeCmd, "make -f%s");
  form.RunCommand(1);
  ASSERT_EQ(form.StatusText(0), "2") << form.ExecLog->buffer().Text();
  const int run_beeps = desktop.beeps;  // the finishing bell of the settings
  mrv::ProblemsView* list = form.ProblemsList;
  for (int i = 0; i < 200 && (list->Pending() || list->isHidden()); ++i) ProcessEventsFor(20);
  ASSERT_TRUE(list->isVisible());
  // Three errors of the compiler and make's own; the warnings as this gcc gives them.
  const mrv::ProblemList& problems = list->Problems();
  ASSERT_EQ(problems.Count(mrv::LineKind::kError), 4u) << form.ExecLog->buffer().Text();
  ASSERT_GE(problems.Count(mrv::LineKind::kWarning), 2u);
  EXPECT_EQ(form.ProblemCountPanel->text(),
            QStringLiteral("エラー 4  警告 %1").arg(problems.Count(mrv::LineKind::kWarning)));

  // The warning's switch, clicked for real: the errors remain.
  QToolButton* warnings = list->FilterButton(mrv::LineKind::kWarning);
  const QPoint at = warnings->mapToGlobal(warnings->rect().center());
  const std::string click = "xdotool mousemove --sync " + std::to_string(at.x()) + " " +
                            std::to_string(at.y()) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  for (int i = 0; i < 100 && warnings->isChecked(); ++i) ProcessEventsFor(20);
  ASSERT_FALSE(warnings->isChecked());
  ASSERT_EQ(list->Problems().RowCount(), 4u);

  // F4 typed in the log, as a user steps through a failed build.
  form.ExecLog->setFocus();
  ProcessEventsFor(200);
  struct Want {
    const char* key;
    const char* file;
    const char* line;
  } wants[] = {{"F4", "first.c", "+4"},
               {"F4", "first.c", "+7"},
               {"F4", "second.c", "+2"},
               {"shift+F4", "first.c", "+7"},
               {"shift+F4", "first.c", "+4"}};
  std::vector<mrv::test::Recording> recs;
  for (size_t k = 0; k < std::size(wants); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(std::system((std::string("xdotool key --delay 50 ") + wants[k].key).c_str()), 0);
    for (int i = 0; i < 1500 && recs.size() <= k; ++i) {
      ProcessEventsFor(40);
      recs = mrv::test::ReadRecordings(records);
    }
    ASSERT_EQ(recs.size(), k + 1) << "no editor started";
    ASSERT_GE(recs[k].args.size(), 2u);
    EXPECT_EQ(recs[k].args[0], wants[k].line);
    EXPECT_EQ(fs::path(recs[k].args.back()).filename(), wants[k].file);
    EXPECT_EQ(fs::canonical(recs[k].cwd), fs::canonical(home));
    // The list's selection and the log's caret are on that error.
    ASSERT_GE(list->CurrentRow(), 0);
    const mrv::ExecLogBuffer& log = form.ExecLog->buffer();
    EXPECT_EQ(log.LineOfOffset(form.ExecLog->CaretOffset()), list->RowLine(list->CurrentRow()));
    EXPECT_EQ(log.Line(list->RowLine(list->CurrentRow())).find(wants[k].file), 0u);
  }
  EXPECT_EQ(desktop.beeps, run_beeps);
  // Round the start with a bell: make's own error, the last row.
  ASSERT_EQ(std::system("xdotool key --delay 50 shift+F4"), 0);
  for (int i = 0; i < 100 && desktop.beeps == run_beeps; ++i) ProcessEventsFor(20);
  EXPECT_EQ(list->CurrentRow(), 3);
  EXPECT_EQ(form.ExecLog->buffer().Line(list->RowLine(3)).find("make"), 0u);
  EXPECT_EQ(desktop.beeps, run_beeps + 1);

  // Its picture, with the window as the user sees it, for the README.
  if (const char* out = std::getenv("MORVANE_E2E_OUT")) {
    fs::create_directories(out);
    form.grab().toImage().save(QString::fromStdString((fs::path(out) / "problems.png").string()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  return mrv::e2e::RunTestsOnXvfb(
      argc, argv, [] { wm_running = StartOpenbox(); }, StopOpenbox);
}
