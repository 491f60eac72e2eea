// The problems list in the real main window, offscreen: filled from the relayed stream, the
// counts panel, the menu's toggle, next / previous diagnostic with the wrap-around and the jump.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <string>

#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/hot_keys.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"
#include "widgets/ProblemsView.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class MainProblemsTest : public ::testing::Test {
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
    for (const char* f : {"a.c", "b.c", "long_name_of_a_source_file_in_a_deep_folder.cpp"})
      mrv::test::WriteFile(home_ + f, "\n");
    TMainForm::SetTextOf(form_->WorkFolder, home_);
    Settings().EditorProg = mrv::test::RecorderPath().string();
    Settings().EditorOpt = "+%d %s";
  }
  void TearDown() override {
    form_.reset();
    Settings() = saved_settings_;
    mrv::CodePage::SetCurrent(saved_codepage_);
  }
  /// Output as the driver relays it, byte by byte, line ends as 13.
  void Relay(const std::string& text) {
    for (char c : text) form_->AppendOutputChar(c == '\n' ? 13 : static_cast<unsigned char>(c));
  }
  /// A new run's log holding text, read into the list.
  void RunOutput(const std::string& text) {
    form_->ClearExecLog();
    Relay(text);
    form_->ProblemsList->CatchUp();
  }
  std::string Records() const { return home_ + "recorder.log"; }
  /// The log line of the caret.
  size_t CaretLogLine() const {
    return form_->ExecLog->buffer().LineOfOffset(form_->ExecLog->CaretOffset());
  }

  mrv::CodePage saved_codepage_ = mrv::CodePage::Current();
  mrv::AppSettings saved_settings_;
  mrv::test::TempDir dir_;
  mrv::RecordingHotKeys hot_keys_;
  mrv::RecordingDesktopServices desktop_;
  mrv::ScriptedDialogService dialogs_;  // a box would only show a fault: none may block
  std::unique_ptr<TMainForm> form_;
  std::string home_;
};

TEST_F(MainProblemsTest, TheListSitsAboveTheStripAndShowsWithTheFirstDiagnosticOfARun) {
  mrv::ProblemsView* list = form_->ProblemsList;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(form_->findChild<mrv::ProblemsView*>("ProblemsList"), list);
  auto* page = qobject_cast<QVBoxLayout*>(form_->TabSheet2->layout());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->indexOf(list) + 1, page->indexOf(form_->Panel1));
  EXPECT_EQ(form_->ExecLog->parentWidget(), form_->TabSheet2);
  EXPECT_TRUE(list->isHidden());
  EXPECT_FALSE(form_->ProblemsMenu->isChecked());

  // A run streams: plain lines keep the list hidden, the first diagnostic shows it, and the
  // panel counts as the lines come, without a call of ours.
  form_->ClearExecLog();
  EXPECT_EQ(form_->ProblemCountPanel->text(), QStringLiteral("エラー 0  警告 0"));
  Relay("make\ngcc -c a.c\n");
  QTest::qWait(150);
  EXPECT_TRUE(list->isHidden());
  const std::string cut =
      "long_name_of_a_source_file_in_a_deep_folder.cpp:12:3: error: 'frobnicate' was not "
      "declared in this scope; did you mean 'frobnicated'?\n";
  // Each line, the counts after it, and the row it adds (kind, file, line, column, message).
  using Cells = std::vector<std::string>;
  struct Step {
    std::string output;
    QString counts;
    Cells row;
  } steps[] = {
      {"a.c:3:5: warning: unused variable 'x' [-Wunused-variable]\n",
       "エラー 0  警告 1",
       {"警告", "a.c", "3", "5", "unused variable 'x' [-Wunused-variable]"}},
      {"a.c:3:5: note: declared here\n", "エラー 0  警告 1", {}},  // notes are not shown at first
      {"   3 |   int x;\n", "エラー 0  警告 1", {}},
      {cut,
       "エラー 1  警告 1",
       {"エラー", "long_name_of_a_source_file_in_a_deep_folder.cpp", "12", "3",
        "'frobnicate' was not declared in this scope; did you mean 'frobnicated'?"}},
      {"b.c(7): error C2065: 'y': undeclared identifier\n",
       "エラー 2  警告 1",
       {"エラー", "b.c", "7", "", "error C2065: 'y': undeclared identifier"}},
      {"b.c:9:1: warning: no newline at end of file\n",
       "エラー 2  警告 2",
       {"警告", "b.c", "9", "1", "no newline at end of file"}},
  };
  int rows = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.output);
    Relay(s.output);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->ProblemCountPanel->text() == s.counts; }, 2000))
        << form_->ProblemCountPanel->text().toStdString();
    EXPECT_FALSE(list->isHidden());
    EXPECT_TRUE(form_->ProblemsMenu->isChecked());
    QAbstractItemModel* model = list->Table()->model();
    if (!s.row.empty()) ++rows;
    ASSERT_EQ(model->rowCount(), rows);
    if (s.row.empty()) continue;
    Cells cells;
    for (int c = 0; c < model->columnCount(); ++c)
      cells.push_back(model->data(model->index(rows - 1, c)).toString().toStdString());
    EXPECT_EQ(cells, s.row);
  }
  // The cut diagnostic is one row, on its first piece.
  ASSERT_EQ(list->Problems().RowCount(), 4u);
  EXPECT_TRUE(form_->ExecLog->buffer().IsCut(list->RowLine(1)));
  EXPECT_EQ(list->RowProblem(1).file, "long_name_of_a_source_file_in_a_deep_folder.cpp");

  // The menu turns it off, and it stays off for the next run, until turned on again.
  form_->ProblemsMenu->trigger();
  EXPECT_TRUE(list->isHidden());
  RunOutput("a.c:1:1: error: e\n");
  QApplication::processEvents();
  EXPECT_TRUE(list->isHidden());
  EXPECT_EQ(form_->ProblemCountPanel->text(), QStringLiteral("エラー 1  警告 0"));
  form_->ProblemsMenu->trigger();
  EXPECT_FALSE(list->isHidden());
  // A new run hides it again until its first diagnostic.
  RunOutput("all done\n");
  EXPECT_TRUE(list->isHidden());
  EXPECT_FALSE(form_->ProblemsMenu->isChecked());
  EXPECT_EQ(form_->ProblemCountPanel->text(), QStringLiteral("エラー 0  警告 0"));
}

TEST_F(MainProblemsTest, F4AndShiftF4StepOverTheShownKindsWrapWithABeepAndJump) {
  form_->show();
  QApplication::setActiveWindow(form_.get());
  QApplication::processEvents();
  RunOutput(
      "gcc -c a.c b.c\n"                       // 0
      "a.c:2:1: error: first\n"                // 1
      "a.c:4:1: warning: second\n"             // 2
      "a.c:4:1: note: a note\n"                // 3
      "b.c:6:1: error: third\n"                // 4
      "make: *** [Makefile:1: all] Error 1\n"  // 5 (names a missing file: no editor)
      "done\n");                               // 6
  mrv::ProblemsView* list = form_->ProblemsList;
  ASSERT_EQ(list->Problems().RowCount(), 4u);
  form_->PageControl1->setCurrentWidget(form_->TabSheet1);
  struct Press {
    bool forward;
    size_t line;         ///< where the caret and the selection go
    int beeps;           ///< bells so far
    std::string editor;  ///< the editor's "+N": empty when nothing is started
  } presses[] = {
      {true, 1, 0, "+2"},  {true, 2, 0, "+4"}, {true, 4, 0, "+6"},
      {true, 5, 0, ""},    {true, 1, 1, "+2"},  // round the end, with a beep
      {false, 5, 2, ""},                        // and back round the start
      {false, 4, 2, "+6"},
  };
  size_t started = 0;
  for (const Press& p : presses) {
    SCOPED_TRACE(std::to_string(p.line) + (p.forward ? " F4" : " Shift+F4"));
    // The keys as typed in the log: the window's shortcuts take them.
    QTest::keyClick(form_->ExecLog, Qt::Key_F4, p.forward ? Qt::NoModifier : Qt::ShiftModifier);
    EXPECT_EQ(CaretLogLine(), p.line);
    ASSERT_GE(list->CurrentRow(), 0);
    EXPECT_EQ(list->RowLine(list->CurrentRow()), p.line);
    EXPECT_EQ(desktop_.beeps, p.beeps);
    EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TabSheet2);
    if (!p.editor.empty()) {
      auto recs = mrv::test::WaitForRecordings(Records(), ++started);
      ASSERT_EQ(recs.size(), started);
      EXPECT_EQ(recs.back().args[0], p.editor);
    }
  }

  // Errors only: the current line stays current, and the warning is stepped over.
  list->FilterButton(mrv::LineKind::kWarning)->click();
  ASSERT_EQ(list->Problems().RowCount(), 3u);
  for (size_t line : {5u, 1u, 4u}) {
    form_->NextDiagMenu->trigger();
    EXPECT_EQ(CaretLogLine(), line);
  }
  EXPECT_EQ(desktop_.beeps, 3);
  started += 2;
  // The caret put on a line by the user: the next one after it, whatever was current.
  form_->ExecLog->SetCaretOffset(form_->ExecLog->buffer().LineStart(2) + 2);
  form_->NextDiagMenu->trigger();
  EXPECT_EQ(CaretLogLine(), 4u);
  form_->ExecLog->SetCaretOffset(form_->ExecLog->buffer().LineStart(3));
  form_->PrevDiagMenu->trigger();
  EXPECT_EQ(CaretLogLine(), 1u);
  started += 2;
  const int beeps = desktop_.beeps;
  mrv::test::WaitForRecordings(Records(), started);

  // A row chosen in the list after the caret was put somewhere: the next one after the row.
  form_->ExecLog->SetCaretOffset(form_->ExecLog->buffer().LineStart(5));
  list->SetCurrentRow(0);
  form_->NextDiagMenu->trigger();
  EXPECT_EQ(CaretLogLine(), 4u);
  EXPECT_EQ(desktop_.beeps, beeps);
  started += 1;

  // Activating a row (Enter in the list) jumps as the log's double-click does.
  list->SetCurrentRow(1);
  QTest::keyClick(list->Table(), Qt::Key_Return);
  EXPECT_EQ(CaretLogLine(), 4u);
  auto recs = mrv::test::WaitForRecordings(Records(), started + 1);
  ASSERT_EQ(recs.size(), started + 1);
  EXPECT_EQ(recs.back().args, (Args{"+6", home_ + "b.c"}));

  // A run without diagnostics: F4 only beeps, and nothing starts.
  RunOutput("nothing to do\n");
  form_->NextDiagMenu->trigger();
  EXPECT_EQ(desktop_.beeps, beeps + 1);
  QTest::qWait(200);
  EXPECT_EQ(mrv::test::ReadRecordings(Records()).size(), started + 1);
}

}  // namespace
