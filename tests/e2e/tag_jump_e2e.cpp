// End to end under a real X server: the main window builds the example project with the real
// make and compiler through the real driver, and a real double-click (sent to the X server by
// xdotool) on the compiler's error line in the log starts the editor (the recording stand-in)
// through the installed tag-jump tool, at that line.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include <QApplication>
#include <QWindow>

#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "widgets/ExecLogView.h"
#include "forms/Main.h"
#include "platform/dialog_service.h"
#include "tests/e2e/e2e_main.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using namespace mrv::e2e;

fs::path ExampleProject() {
  fs::path staged = mrv::test::StageDir() / "examples" / "hello";
  if (fs::exists(staged / "greet.c")) return staged;
  return fs::path(MORVANE_SOURCE_DIR) / "examples" / "projects" / "hello";
}

TEST(TagJumpE2E, DoubleClickOnACompilerErrorOpensTheEditorAtItsLine) {
  ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
  fs::path lineleap = mrv::test::StageDir() / "tools" / "lineleap";
  ASSERT_TRUE(fs::exists(lineleap)) << lineleap;
  ASSERT_TRUE(fs::exists(ExampleProject() / "greet.c")) << ExampleProject();
  ASSERT_TRUE(OnPath("xdotool"));

  mrv::test::TempDir dir;
  fs::path home = dir.path() / "hello";
  fs::copy(ExampleProject(), home, fs::copy_options::recursive);
  fs::create_directories(dir.path() / "tools");
  fs::create_symlink(lineleap, dir.path() / "tools" / "lineleap");
  fs::create_symlink(mrv::test::StageDir() / "runhost", dir.path() / "runhost");
  std::string records = dir / "editor.log";
  setenv("MRV_RECORD_FILE", records.c_str(), 1);

  MainFormOptions options;
  options.program_path = dir / "Morvane";
  options.temp_folder = dir.path().string();
  options.registry_file = dir / "Morvane.reg";
  TMainForm form(options);
  Settings().EditorProg = mrv::test::RecorderPath().string();
  Settings().EditorOpt = "+%d %s";
  Settings().ExecWindowDisp = false;  // no terminal window for the driver
  Settings().ViewerAuto = false;      // the failed build opens no viewer
  TMainForm::SetTextOf(form.WorkFolder, home.string() + "/");
  form.resize(1000, 700);
  form.show();
  for (int i = 0; i < 3000 && !(form.windowHandle() && form.windowHandle()->isExposed()); ++i) {
    ProcessEventsFor(20);
  }
  ProcessEventsFor(300);
  // The build, run as the user runs it: make through the driver, its output relayed into
  // the log (the confirmation is answered by the scripted dialog service).
  mrv::ScriptedDialogService dialogs;
  TMainForm::SetTextOf(form.MakeFile, "hello.mak");
  TMainForm::SetTextOf(form.MakeCmd, "make -f%s CC=gcc");
  form.RunCommand(1);
  ASSERT_EQ(form.StatusText(0), "2") << form.ExecLog->buffer().Text();
  ProcessEventsFor(200);
  std::smatch m;
  const std::string text = form.ExecLog->buffer().Text();
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(greet\.c:(\d+):\d+: error)"))) << text;
  const std::string expected_line = m[1];

  const mrv::ExecLogBuffer& log = form.ExecLog->buffer();
  size_t error_line = log.LineCount();
  for (size_t i = 0; i < log.LineCount(); ++i) {
    if (log.Line(i).find("error") != std::string_view::npos && log.Line(i).find("greet.c:") == 0) {
      error_line = i;
      break;
    }
  }
  ASSERT_LT(error_line, log.LineCount()) << log.Text();
  // The log wraps on screen: Ctrl+N / Ctrl+P and the caret line count display lines.
  const size_t error_row = form.ExecLog->DisplayLineOfOffset(log.LineStart(error_line));
  form.ExecLog->SetCaretToLineStart(error_row);
  form.ExecLog->ScrollCaretIntoView();
  form.ExecLog->SetCaretOffset(0);  // the click, not the caret set here, must pick the line
  ProcessEventsFor(200);

  QPoint local = form.ExecLog->PointOfOffset(log.LineStart(error_line) + 3) +
                 QPoint(2, form.ExecLog->LineHeight() / 2);
  QPoint global = form.ExecLog->viewport()->mapToGlobal(local);
  std::string click = "xdotool mousemove --sync " + std::to_string(global.x()) + " " +
                      std::to_string(global.y()) + " click --repeat 2 --delay 60 1";
  ASSERT_EQ(std::system(click.c_str()), 0);

  std::vector<mrv::test::Recording> recs;
  for (int i = 0; i < 1500 && recs.empty(); ++i) {
    ProcessEventsFor(40);
    recs = mrv::test::ReadRecordings(records);
  }
  ASSERT_EQ(recs.size(), 1u) << "no editor started; caret line " << form.ExecLog->CaretLine();
  EXPECT_EQ(form.ExecLog->CaretLine(), static_cast<int>(error_row));
  ASSERT_GE(recs[0].args.size(), 2u);
  EXPECT_EQ(recs[0].args[0], "+" + expected_line);
  EXPECT_EQ(fs::path(recs[0].args.back()).filename(), "greet.c");
  EXPECT_EQ(fs::canonical(recs[0].cwd), fs::canonical(home));

  // The log's keys, typed for real: Ctrl+P and Ctrl+N step the caret over line starts, and
  // Enter, Ctrl+O and Shift+F10 jump (F10 alone is the file manager's shortcut).
  form.ExecLog->setFocus();
  ProcessEventsFor(100);
  auto type = [&](const char* keys) {
    ASSERT_EQ(std::system((std::string("xdotool key --delay 50 ") + keys).c_str()), 0);
    ProcessEventsFor(300);
  };
  type("ctrl+p ctrl+p");
  EXPECT_EQ(form.ExecLog->CaretOffset(), form.ExecLog->DisplayLineStart(error_row - 2));
  type("ctrl+n ctrl+n");
  EXPECT_EQ(form.ExecLog->CaretOffset(), log.LineStart(error_line));
  for (const char* keys : {"Return", "ctrl+o", "shift+F10"}) {
    SCOPED_TRACE(keys);
    size_t before = recs.size();
    type(keys);
    for (int i = 0; i < 1500 && recs.size() == before; ++i) {
      ProcessEventsFor(40);
      recs = mrv::test::ReadRecordings(records);
    }
    ASSERT_EQ(recs.size(), before + 1);
    EXPECT_EQ(recs.back().args[0], "+" + expected_line);
  }
}

// A recursive build: the error is printed by a sub-make in its own folder, where a file of the
// same name as one in the home folder is compiled. The jump opens the sub-folder's file.
TEST(TagJumpE2E, ASubMakesErrorOpensTheFileInItsFolder) {
  ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
  fs::path lineleap = mrv::test::StageDir() / "tools" / "lineleap";
  ASSERT_TRUE(fs::exists(lineleap)) << lineleap;
  ASSERT_TRUE(OnPath("xdotool"));

  mrv::test::TempDir dir;
  fs::path home = dir.path() / "rec";
  fs::path sub = home / "part";
  mrv::test::WriteFile(home / "Makefile", "all:\n\t$(MAKE) -C part\n");
  mrv::test::WriteFile(home / "main.c", "int main(void) { return 0; }\n");
  mrv::test::WriteFile(sub / "Makefile", "part: main.c\n\tgcc -c main.c\n");
  mrv::test::WriteFile(sub / "main.c", "\nint f(void) {\n  return missing_value;\n}\n");
  fs::create_directories(dir.path() / "tools");
  fs::create_symlink(lineleap, dir.path() / "tools" / "lineleap");
  fs::create_symlink(mrv::test::StageDir() / "runhost", dir.path() / "runhost");
  std::string records = dir / "editor.log";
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
  form.resize(1000, 700);
  form.show();
  for (int i = 0; i < 3000 && !(form.windowHandle() && form.windowHandle()->isExposed()); ++i) {
    ProcessEventsFor(20);
  }
  ProcessEventsFor(300);
  mrv::ScriptedDialogService dialogs;
  TMainForm::SetTextOf(form.MakeFile, "Makefile");
  TMainForm::SetTextOf(form.MakeCmd, "make -f%s");
  form.RunCommand(1);
  ASSERT_EQ(form.StatusText(0), "2") << form.ExecLog->buffer().Text();
  ProcessEventsFor(200);

  const mrv::ExecLogBuffer& log = form.ExecLog->buffer();
  ASSERT_NE(log.Text().find("Entering directory"), std::string::npos) << log.Text();
  size_t error_line = log.LineCount();
  for (size_t i = 0; i < log.LineCount(); ++i) {
    if (log.Line(i).rfind("main.c:3:", 0) == 0) {
      error_line = i;
      break;
    }
  }
  ASSERT_LT(error_line, log.LineCount()) << log.Text();
  form.ExecLog->SetCaretToLineStart(form.ExecLog->DisplayLineOfOffset(log.LineStart(error_line)));
  form.ExecLog->ScrollCaretIntoView();
  form.ExecLog->SetCaretOffset(0);
  ProcessEventsFor(200);
  QPoint local = form.ExecLog->PointOfOffset(log.LineStart(error_line) + 2) +
                 QPoint(2, form.ExecLog->LineHeight() / 2);
  QPoint global = form.ExecLog->viewport()->mapToGlobal(local);
  std::string click = "xdotool mousemove --sync " + std::to_string(global.x()) + " " +
                      std::to_string(global.y()) + " click --repeat 2 --delay 60 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  std::vector<mrv::test::Recording> recs;
  for (int i = 0; i < 1500 && recs.empty(); ++i) {
    ProcessEventsFor(40);
    recs = mrv::test::ReadRecordings(records);
  }
  // The tool ran in the sub-make's folder and named the file there.
  ASSERT_EQ(recs.size(), 1u) << "no editor started; caret line " << form.ExecLog->CaretLine();
  ASSERT_EQ(recs[0].args.size(), 2u);
  EXPECT_EQ(recs[0].args[0], "+3");
  EXPECT_EQ(fs::canonical(fs::path(recs[0].cwd) / recs[0].args[1]), fs::canonical(sub / "main.c"));
  bool told_home = false;
  for (const std::string& e : recs[0].env_lines) told_home |= e == "MRVHOME=" + home.string();
  EXPECT_TRUE(told_home);

  // Without the tool the workbench's own parser takes the same folder.
  fs::remove(dir.path() / "tools" / "lineleap");
  form.ExecLog->setFocus();
  ProcessEventsFor(100);
  ASSERT_EQ(std::system("xdotool key --delay 50 Return"), 0);
  for (int i = 0; i < 1500 && recs.size() < 2; ++i) {
    ProcessEventsFor(40);
    recs = mrv::test::ReadRecordings(records);
  }
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].args, (std::vector<std::string>{"+3", (sub / "main.c").string()}));
}

}  // namespace

int main(int argc, char** argv) { return mrv::e2e::RunTestsOnXvfb(argc, argv); }
