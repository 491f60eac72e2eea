#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>

#include "core/codepage.h"
#include "core/mrv_error.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/dialog_service.h"
#include "platform/hot_keys.h"
#include "platform/process_launch.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class MainLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mrv::test::EnsureApplication();
    mrv::CodePage::SetCurrent(mrv::CodePage::FromName("UTF-8"));
    saved_settings_ = Settings();
    MainFormOptions options;
    options.program_path = dir_ / "Morvane";
    options.temp_folder = dir_.path().string();
    options.registry_file = dir_ / "Morvane.reg";
    form_ = std::make_unique<TMainForm>(options);
    home_ = (dir_.path() / "proj").string() + "/";
    fs::create_directories(home_);
    TMainForm::SetTextOf(form_->WorkFolder, home_);
    mrv::test::WriteFile(home_ + "main.c", "int main;\n");
    mrv::test::WriteFile(dir_ / "inc/defs.h", "");
    Settings().EditorProg = mrv::test::RecorderPath().string();
    Settings().EditorOpt = "+%d %s";
  }
  void TearDown() override {
    form_.reset();
    Settings() = saved_settings_;
    mrv::CodePage::SetCurrent(saved_codepage_);
  }
  // Puts the caret on line `line` of a log holding `text`.
  void LogWithCaret(const std::string& text, size_t line = 0) {
    form_->ExecLog->SetLogText(text);
    form_->ExecLog->SetCaretOffset(form_->ExecLog->buffer().LineStart(line) + 1);
  }
  void Key(int key, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(form_->ExecLog, &press);
  }
  std::string Records() const { return home_ + "recorder.log"; }

  mrv::CodePage saved_codepage_ = mrv::CodePage::Current();
  mrv::AppSettings saved_settings_;
  mrv::test::TempDir dir_;
  mrv::RecordingHotKeys hot_keys_;  // showing the window registers the hot keys
  std::unique_ptr<TMainForm> form_;
  std::string home_;
};

TEST_F(MainLogTest, LogStartsWithItsDesignTextAndNamesItsControls) {
  ASSERT_NE(form_->ExecLog, nullptr);
  EXPECT_EQ(form_->findChild<mrv::ExecLogView*>("ExecLog"), form_->ExecLog);
  EXPECT_EQ(form_->ExecLog->buffer().Text(), "実行結果");
  EXPECT_EQ(form_->LogExportFile(), home_ + "$Morvane.tmp");
  EXPECT_EQ(form_->TagJumpToolPath(), (dir_.path() / "tools/lineleap").string());
}

TEST_F(MainLogTest, DirectJumpStartsTheEditorOnlyForAnExistingFile) {
  // Lines that start nothing: the initial text, an empty line, a missing file, three words,
  // a folder.
  fs::create_directories(home_ + "sub.c");
  for (const std::string text :
       {"実行結果", "", "missing.c(3): error", "エラー E2034 main.c", "sub.c(1): a folder"}) {
    LogWithCaret(text);
    form_->ExecLogDblClick();
  }
  std::string abs = (dir_.path() / "inc/defs.h").string();
  struct Row {
    std::string line;
    Args args;
  } rows[] = {
      {"main.c(27): error: x", {"+27", home_ + "main.c"}},
      {"../inc/defs.h(3): note", {"+3", abs}},
      {abs + "(12): warning", {"+12", abs}},
      {"エラー E2451 \"main.c\" 9: Undefined symbol", {"+9", home_ + "main.c"}},
  };
  size_t started = 0;
  for (const auto& r : rows) {
    LogWithCaret("first line\r\n" + r.line + "\r\nlast", 1);
    form_->ExecLogDblClick();
    // Started programs run on their own: wait for each record so their order is the rows'.
    mrv::test::WaitForRecordings(Records(), ++started);
  }
  auto recs = mrv::test::WaitForRecordings(Records(), std::size(rows));
  ASSERT_EQ(recs.size(), std::size(rows));  // nothing for the lines above
  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i].args, rows[i].args) << rows[i].line;
    EXPECT_EQ(recs[i].cwd + "/", home_);
  }
}

TEST_F(MainLogTest, EditorOptionsDefaultCustomAndBad) {
  LogWithCaret("main.c(4): e");
  Settings().EditorOpt = saved_settings_.EditorOpt;  // the design default: the file alone
  form_->ExecLogDblClick();
  mrv::test::WaitForRecordings(Records(), 1);
  Settings().EditorOpt = "-l %d --name=%s";
  form_->ExecLogDblClick();
  auto recs = mrv::test::WaitForRecordings(Records(), 2);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].args, (Args{home_ + "main.c"}));
  EXPECT_EQ(recs[1].args, (Args{"-l", "4", "--name=" + home_ + "main.c"}));

  // A bad option is a format error, reported at the handler boundary, even on a line that
  // names nothing.
  mrv::ScriptedDialogService dialogs;
  Settings().EditorOpt = "%s /j%d";
  EXPECT_THROW(form_->ExecLogDblClick(), mrv::MrvError);
  LogWithCaret("実行結果");
  QPoint at = form_->ExecLog->PointOfOffset(1) + QPoint(1, 2);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at),
                  form_->ExecLog->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_->ExecLog->viewport(), &dbl);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text, "Format '%s /j%d' invalid or incompatible with argument.");
  EXPECT_EQ(mrv::test::ReadRecordings(Records()).size(), 2u);
}

TEST_F(MainLogTest, TheToolGetsTheLineAndTheEditorSettingsQuoted) {
  fs::create_directories(dir_.path() / "tools");
  fs::create_symlink(mrv::test::RecorderPath(), dir_.path() / "tools/lineleap");
  Settings().EditorOpt = "+%d \"%s\"";
  LogWithCaret("実行結果");  // the tool is started whatever the line
  form_->ExecLogDblClick();
  mrv::test::WaitForRecordings(Records(), 1);
  LogWithCaret("a\r\nmy \"x\".c(3): error\r\n", 1);
  Key(Qt::Key_Return, Qt::NoModifier);
  mrv::test::WaitForRecordings(Records(), 2);
  Key(Qt::Key_O, Qt::ControlModifier);
  mrv::test::WaitForRecordings(Records(), 3);
  Key(Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);  // other modifiers may be held
  auto recs = mrv::test::WaitForRecordings(Records(), 4);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].args, (Args{"実行結果", Settings().EditorProg, "+%d \"%s\""}));
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(recs[i].program, (dir_.path() / "tools/lineleap").string());
    EXPECT_EQ(recs[i].args, (Args{"my \"x\".c(3): error", Settings().EditorProg, "+%d \"%s\""}));
    EXPECT_EQ(recs[i].cwd + "/", home_);
  }

  // A home folder that does not exist: the launch says so and starts nothing.
  mrv::ScriptedDialogService dialogs;
  std::string missing = (dir_.path() / "gone").string() + "/";
  TMainForm::SetTextOf(form_->WorkFolder, missing);
  form_->ExecLogDblClick();
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"作業フォルダが不正です-->" + missing}));
  EXPECT_EQ(mrv::test::ReadRecordings(Records()).size(), 4u);
}

// A jump to a file whose editor cannot start says so, with the tool or without it; a line that
// names no file still opens nothing and says nothing.
TEST_F(MainLogTest, AJumpWhoseEditorCannotStartSaysSo) {
  mrv::ScriptedDialogService dialogs;
  Settings().EditorProg = "sh -e vi";  // as a newcomer types it
  const std::string text =
      "エディタ「sh -e vi」を起動できません。\r"
      "プログラムが見つかりません (No such file or directory)\r"
      "プログラムの欄にはプログラムだけを書き、引数はオプションの欄に書いてください";
  for (bool tool : {false, true}) {
    SCOPED_TRACE(tool ? "with the tool" : "without the tool");
    if (tool) {
      fs::create_directories(dir_.path() / "tools");
      fs::create_symlink(mrv::test::RecorderPath(), dir_.path() / "tools/lineleap");
    }
    dialogs.Clear();
    LogWithCaret("first\r\nmain.c(3): error: x\r\n", 1);
    form_->ExecLogDblClick();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, text);
    EXPECT_EQ(dialogs.shown()[0].caption, "CreateProcess異常 (2)");
    dialogs.Clear();
    LogWithCaret("make: nothing to be done");
    form_->ExecLogDblClick();
    EXPECT_TRUE(dialogs.shown().empty());
  }
  QTest::qWait(200);
  // The tool was started once, for the line that names no file; no editor ever.
  auto recs = mrv::test::ReadRecordings(Records());
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].program, (dir_.path() / "tools/lineleap").string());
}

TEST_F(MainLogTest, ASubMakesLineResolvesInTheFolderItAnnounced) {
  // main.c exists in the home folder and in sub/: below sub-make's announcement the jump opens
  // sub/main.c, and after its "Leaving directory" the home folder's again.
  std::string sub = home_ + "sub/";
  mrv::test::WriteFile(sub + "main.c", "");
  std::string records = (dir_.path() / "records.log").string();
  setenv("MRV_RECORD_FILE", records.c_str(), 1);
  std::string announced = sub.substr(0, sub.size() - 1);
  std::string text = "make -C sub\r\nmake[1]: Entering directory '" + announced +
                     "'\r\nmain.c:3:1: error: x\r\nmake[1]: Leaving directory '" + announced +
                     "'\r\nmain.c:4:1: error: y\r\n";
  LogWithCaret(text, 2);
  form_->ExecLogDblClick();
  mrv::test::WaitForRecordings(records, 1);
  LogWithCaret(text, 4);
  form_->ExecLogDblClick();
  auto recs = mrv::test::WaitForRecordings(records, 2);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].args, (Args{"+3", sub + "main.c"}));
  EXPECT_EQ(recs[0].cwd + "/", sub);
  EXPECT_EQ(recs[1].args, (Args{"+4", home_ + "main.c"}));
  EXPECT_EQ(recs[1].cwd + "/", home_);

  // The tool starts in the announced folder with the workbench's environment and MRVHOME.
  fs::create_directories(dir_.path() / "tools");
  fs::create_symlink(mrv::test::RecorderPath(), dir_.path() / "tools/lineleap");
  form_->ProcessEnvironmentSource = [&] {
    return std::vector<std::string>{"MRV_RECORD_FILE=" + records, "MRVHOME=/elsewhere"};
  };
  LogWithCaret(text, 2);
  form_->ExecLogDblClick();
  recs = mrv::test::WaitForRecordings(records, 3);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[2].args, (Args{"main.c:3:1: error: x", Settings().EditorProg, "+%d %s"}));
  EXPECT_EQ(recs[2].cwd + "/", sub);
  EXPECT_EQ(recs[2].env_lines,
            (Args{"MRV_RECORD_FILE=" + records, "MRVHOME=" + home_.substr(0, home_.size() - 1)}));

  // make -j: sub/ and lib/ open at once. A name that only lib/ holds starts the tool there; one
  // that both hold differently starts nothing.
  std::string lib = home_ + "lib/";
  mrv::test::WriteFile(lib + "Makefile", "");
  mrv::test::WriteFile(lib + "only.c", "");
  mrv::test::WriteFile(sub + "Makefile", "");
  std::string parallel = "make[1]: Entering directory '" + lib.substr(0, lib.size() - 1) +
                         "'\r\nmake[1]: Entering directory '" + announced +
                         "'\r\nmake[1]: *** [Makefile:9: a.o] Error 1\r\nonly.c:2: e\r\n";
  LogWithCaret(parallel, 2);
  form_->ExecLogDblClick();
  LogWithCaret(parallel, 3);
  form_->ExecLogDblClick();
  recs = mrv::test::WaitForRecordings(records, 5, 500);  // a fifth would be the guess
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[3].args[0], "only.c:2: e");
  EXPECT_EQ(recs[3].cwd + "/", lib);
  unsetenv("MRV_RECORD_FILE");
}

TEST_F(MainLogTest, AReportRowJumpsToItsHeadersFileAsTheLogGrows) {
  // Lines that arrive after the text was set are indexed too, a reset forgets the old ones.
  std::string js = home_ + "web/a.js";
  mrv::test::WriteFile(js, "var x\n");
  std::string records = (dir_.path() / "records.log").string();
  setenv("MRV_RECORD_FILE", records.c_str(), 1);
  form_->ExecLog->SetLogText("old\r\n" + js + "\r\n");
  form_->ExecLog->SetLogText("eslint .\r\n");
  form_->ExecLog->AppendOutput(
      mrv::LogBatch{"\r\n" + js + "\r\n  1:1  error  Unexpected var  no-var\r\n", {}, {}});
  const mrv::ExecLogBuffer& b = form_->ExecLog->buffer();
  form_->ExecLog->SetCaretOffset(b.LineStart(3) + 1);
  form_->ExecLogDblClick();
  auto recs = mrv::test::WaitForRecordings(records, 1);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].args, (Args{"+1", js}));
  // A row above any header names nothing.
  form_->ExecLog->SetLogText("  1:1  error  Unexpected var  no-var\r\n");
  form_->ExecLog->SetCaretOffset(1);
  form_->ExecLogDblClick();
  EXPECT_EQ(mrv::test::WaitForRecordings(records, 2, 300).size(), 1u);

  // The tool is told the header's file.
  fs::create_directories(dir_.path() / "tools");
  fs::create_symlink(mrv::test::RecorderPath(), dir_.path() / "tools/lineleap");
  form_->ProcessEnvironmentSource = [&] {
    return std::vector<std::string>{"MRV_RECORD_FILE=" + records, "MRVFILE=/elsewhere"};
  };
  form_->ExecLog->SetLogText(js + "\r\n  1:1  error  Unexpected var  no-var\r\n");
  form_->ExecLog->SetCaretOffset(b.LineStart(1) + 1);
  form_->ExecLogDblClick();
  recs = mrv::test::WaitForRecordings(records, 2);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].args[0], "  1:1  error  Unexpected var  no-var");
  EXPECT_EQ(recs[1].env_lines, (Args{"MRV_RECORD_FILE=" + records, "MRVFILE=" + js,
                                     "MRVHOME=" + home_.substr(0, home_.size() - 1)}));
  unsetenv("MRV_RECORD_FILE");
}

TEST_F(MainLogTest, TheToolInTheHomeFolderIsToldThatFolderNotAnInheritedOne) {
  // The workbench started from a console of another project inherits that project's MRVHOME;
  // the tool, which falls back to MRVHOME, must not look there.
  fs::create_directories(dir_.path() / "tools");
  fs::create_symlink(mrv::test::RecorderPath(), dir_.path() / "tools/lineleap");
  std::string records = (dir_.path() / "records.log").string();
  form_->ProcessEnvironmentSource = [&] {
    return std::vector<std::string>{"MRV_RECORD_FILE=" + records, "MRVHOME=/other/project"};
  };
  setenv("MRV_RECORD_FILE", records.c_str(), 1);
  setenv("MRVHOME", "/other/project", 1);
  LogWithCaret("main.c:3:1: error: x\r\n");
  form_->ExecLogDblClick();
  auto recs = mrv::test::WaitForRecordings(records, 1);
  unsetenv("MRVHOME");
  unsetenv("MRV_RECORD_FILE");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].cwd + "/", home_);
  std::vector<std::string> mrvhome;
  for (const std::string& e : recs[0].env_lines)
    if (e.rfind("MRVHOME=", 0) == 0) mrvhome.push_back(e);
  EXPECT_EQ(mrvhome, (Args{"MRVHOME=" + home_.substr(0, home_.size() - 1)}));
}

TEST_F(MainLogTest, CtrlNAndCtrlPStepLineStartsAndStopAtTheEnds) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "last";
  form_->resize(600, 400);
  form_->show();
  form_->ExecLog->SetLogText(text);
  const mrv::ExecLogBuffer& b = form_->ExecLog->buffer();
  form_->ExecLog->SetCaretOffset(2);
  EXPECT_FALSE(form_->ExecLogKeyDown(Qt::Key_P, Qt::ControlModifier));
  EXPECT_EQ(form_->ExecLog->CaretOffset(), 2u);  // first line: nothing moves
  Key(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(form_->ExecLog->CaretOffset(), b.LineStart(1));
  form_->ExecLog->SetCaretOffset(b.LineStart(150) + 3);
  Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form_->ExecLog->CaretOffset(), b.LineStart(151));
  size_t first = form_->ExecLog->FirstVisibleLine();
  EXPECT_LE(first, 151u);
  EXPECT_GT(first + form_->ExecLog->VisibleLineCount(), 151u);
  Key(Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(form_->ExecLog->CaretOffset(), b.LineStart(150));
  form_->ExecLog->SetCaretOffset(b.LineStart(200) + 2);
  EXPECT_FALSE(form_->ExecLogKeyDown(Qt::Key_N, Qt::ControlModifier));
  EXPECT_EQ(form_->ExecLog->CaretOffset(), b.LineStart(200) + 2);  // last line: nothing moves
  form_->ExecLog->SetCaretOffset(b.LineStart(5) + 1);
  EXPECT_FALSE(form_->ExecLogKeyDown(Qt::Key_N, Qt::NoModifier));  // plain N does nothing
  EXPECT_EQ(form_->ExecLog->CaretOffset(), b.LineStart(5) + 1);
  EXPECT_EQ(mrv::test::ReadRecordings(Records()).size(), 0u);
}

// The caret line of the log is where a selection starts, whichever end holds the caret; on
// the last line Ctrl+N leaves the view where the user scrolled it.
TEST_F(MainLogTest, CtrlNAndCtrlPStepFromTheSelectionStartAndKeepTheViewAtTheEnd) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "last";
  form_->resize(600, 400);
  form_->show();
  mrv::ExecLogView* log = form_->ExecLog;
  log->SetLogText(text);
  const mrv::ExecLogBuffer& b = log->buffer();
  log->Select(b.LineStart(20) + 1, b.LineStart(25) + 2);  // the caret at the end, line 25
  Key(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(log->CaretOffset(), b.LineStart(21));
  EXPECT_FALSE(log->HasSelection());
  log->Select(b.LineStart(20) + 1, b.LineStart(25) + 2);
  Key(Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(log->CaretOffset(), b.LineStart(19));

  log->SetCaretOffset(b.LineStart(200) + 2);
  log->FlushPending();
  log->verticalScrollBar()->setValue(0);
  ASSERT_EQ(log->FirstVisibleLine(), 0u);
  Key(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(log->CaretOffset(), b.LineStart(200) + 2);
  EXPECT_EQ(log->FirstVisibleLine(), 0u);  // nothing moves, the view included
}

// A viewer that keeps a copy of the file it was given, records itself and runs a while.
std::string WriteViewer(const mrv::test::TempDir& dir) {
  std::string path = dir / "viewer.sh";
  mrv::test::WriteFile(path, "#!/bin/sh\ncp \"$1\" \"" + (dir / "seen.txt") + "\"\n\"" +
                                 mrv::test::RecorderPath().string() + "\" \"$@\"\nsleep 0.4\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST_F(MainLogTest, ViewerGetsTheLogBytesWhileTheWindowGoesOn) {
  Settings().ViewerProg = WriteViewer(dir_);
  Settings().ViewerOpt = "%s";
  // Bytes as they arrived: CR LF, an invalid sequence, Shift-JIS bytes.
  const std::string log = "banner\r\n\xFF\xFE\x83\x5C main.c(3)\r\n(ExitCode = 2)\r\n";
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Settings().WorkTmpKeep = keep;
    form_->ExecLog->SetLogText(log);
    bool ran = false;
    QTimer::singleShot(100, [&] {
      ran = true;  // the window stays responsive while the viewer runs
      EXPECT_FALSE(form_->ViewerBtn->isEnabled());
      form_->ExecLog->AppendBytes("later\r\n");  // output after the export is not in the file
    });
    form_->ViewerBtnClick();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(form_->ViewerBtn->isEnabled());
    EXPECT_EQ(mrv::test::ReadFile(dir_ / "seen.txt"), log);
    EXPECT_EQ(fs::exists(home_ + "$Morvane.tmp"), keep);
    if (keep) {
      EXPECT_EQ(mrv::test::ReadFile(home_ + "$Morvane.tmp"), log);
    }
  }
  auto recs = mrv::test::ReadRecordings(Records());
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].args, (Args{home_ + "$Morvane.tmp"}));
  EXPECT_EQ(recs[1].cwd + "/", home_);
}

TEST_F(MainLogTest, AWrappedLineStepsAndJumpsByDisplayLines) {
  fs::create_directories(dir_.path() / "tools");
  fs::create_symlink(mrv::test::RecorderPath(), dir_.path() / "tools/lineleap");
  Settings().ViewerProg = WriteViewer(dir_);
  Settings().ViewerOpt = "%s";
  form_->resize(600, 400);
  form_->PageControl1->setCurrentWidget(form_->TabSheet2);
  form_->show();
  QApplication::processEvents();
  mrv::ExecLogView* log = form_->ExecLog;
  ASSERT_GT(log->WrapWidth(), 0);
  // A pasted line of 300 bytes: a run of x that fills the first display line up to a blank,
  // then a diagnostic that starts the second.
  const int fit = static_cast<int>(log->WrapWidth() /
                                   QFontMetricsF(log->font()).horizontalAdvance(QLatin1Char('x')));
  std::string line = std::string(static_cast<size_t>(fit - 1), 'x') + " main.c(27): error:";
  while (line.size() < 300) line += " zz";
  line.resize(300);
  log->SetLogText("first\r\n");
  QGuiApplication::clipboard()->setText(QString::fromStdString(line));
  form_->SpeedButton1Click();
  ASSERT_EQ(log->buffer().Text(), "first\r\n" + line + "\r\n");
  const size_t rows = log->DisplayLineCount();
  ASSERT_GE(rows, 5u);  // first, at least three parts of the line, the empty last line
  EXPECT_EQ(log->DisplayLine(1), std::string(static_cast<size_t>(fit - 1), 'x') + " ");
  const std::string second(log->DisplayLine(2));
  EXPECT_EQ(second.rfind("main.c(27): error:", 0), 0u) << second;

  // The tag jump takes the display line that holds the caret, not the whole log line.
  log->SetCaretOffset(log->DisplayLineStart(2) + 3);
  EXPECT_EQ(log->CaretLine(), 2);
  form_->ExecLogDblClick();
  auto recs = mrv::test::WaitForRecordings(Records(), 1);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].args.at(0), second);

  // Ctrl+N and Ctrl+P step over the display lines of the wrapped line.
  log->SetCaretOffset(log->DisplayLineStart(1) + 4);
  for (size_t d = 2; d < rows; ++d) {
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(log->CaretOffset(), log->DisplayLineStart(d)) << d;
  }
  Key(Qt::Key_N, Qt::ControlModifier);  // the last line: nothing moves
  EXPECT_EQ(log->CaretOffset(), log->buffer().ByteSize());
  Key(Qt::Key_P, Qt::ControlModifier);
  Key(Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(log->CaretOffset(), log->DisplayLineStart(rows - 3));
  EXPECT_GT(log->CaretOffset(), log->buffer().LineStart(1));  // inside the wrapped line

  // The viewer's file has the log's bytes: no breaks where the line wraps on screen.
  form_->ViewerBtnClick();
  EXPECT_EQ(mrv::test::ReadFile(dir_ / "seen.txt"), log->buffer().Text());
}

TEST_F(MainLogTest, ViewerRefusesABadHomeFolderAndABadOption) {
  mrv::ScriptedDialogService dialogs;
  Settings().ViewerProg = WriteViewer(dir_);
  std::string missing = (dir_.path() / "nowhere").string() + "/";
  TMainForm::SetTextOf(form_->WorkFolder, missing);
  form_->ViewerBtnClick();
  ASSERT_EQ(dialogs.Texts().size(), 1u);
  EXPECT_EQ(dialogs.Texts()[0], "作業フォルダが不正です-->" + missing);
  EXPECT_FALSE(fs::exists(missing));

  TMainForm::SetTextOf(form_->WorkFolder, home_);
  Settings().ViewerOpt = "-x %s %s";
  try {
    form_->ViewerBtnClick();
    ADD_FAILURE() << "no format error";
  } catch (const mrv::MrvError& e) {
    EXPECT_STREQ(e.what(), "No argument for format '-x %s %s'");
  }
  EXPECT_TRUE(form_->ViewerBtn->isEnabled());
  EXPECT_FALSE(fs::exists(dir_ / "seen.txt"));

  // A log file that cannot be written (a folder holds its name): the platform's message.
  Settings().ViewerOpt = "%s";
  fs::remove(home_ + "$Morvane.tmp");  // written before the option was formatted
  fs::create_directories(home_ + "$Morvane.tmp/x");
  try {
    form_->ViewerBtnClick();
    ADD_FAILURE() << "no write error";
  } catch (const mrv::MrvError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + home_ + "$Morvane.tmp\". " + mrv::SysErrorMessage(EISDIR));
  }
  EXPECT_TRUE(form_->ViewerBtn->isEnabled());
  EXPECT_FALSE(fs::exists(dir_ / "seen.txt"));
}

}  // namespace

// With the real driver beside the window: the viewer and a running command.
class MainLogRunTest : public MainLogTest {
 protected:
  void SetUp() override {
    MainLogTest::SetUp();
    fs::create_symlink(mrv::test::StageDir() / "runhost", dir_.path() / "runhost");
    form_->ProcessEnvironmentSource = [this] { return process_env_; };
    Settings().ExecWindowDisp = false;
    Settings().ViewerAuto = false;
    Settings().ViewerProg = WriteViewer(dir_);
    Settings().ViewerOpt = "%s";
    Settings().WorkTmpKeep = true;
  }
  std::vector<std::string> process_env_ = {"PATH=/usr/bin:/bin"};
  mrv::ScriptedDialogService dialogs_;
};

TEST_F(MainLogRunTest, ViewerPressedWhileACommandRunsGetsTheOutputSoFar) {
  TMainForm::SetTextOf(form_->EtcCmd, "sh -c \"echo first; sleep 2; echo second\"");
  std::string refused;
  QTimer::singleShot(800, [&] {
    QTimer::singleShot(150, [&] {
      // While the viewer runs a new command is refused.
      size_t before = dialogs_.Texts().size();
      form_->RunCommand(3);
      if (dialogs_.Texts().size() > before) refused = dialogs_.Texts().back();
    });
    form_->ViewerBtn->click();
  });
  form_->RunCommand(3);
  EXPECT_EQ(refused, "実行ログのビューワ起動中は実行できません");
  std::string seen = mrv::test::ReadFile(dir_ / "seen.txt");
  // (The echo line of the command names both words; the output lines are whole lines.)
  EXPECT_NE(seen.find("\r\nfirst\r\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("\r\nsecond\r\n"), std::string::npos) << seen;
  const std::string& log = form_->ExecLog->buffer().Text();
  EXPECT_NE(log.find("\r\nsecond\r\n"), std::string::npos) << log;  // the run went on
  EXPECT_TRUE(form_->ViewerBtn->isEnabled());
}
