// The execution log's handlers of the main window: the tag jump, stepping through the log from
// the keyboard, and the viewer on the exported log.

#include <unistd.h>

#include <QKeyEvent>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "core/atomic_file.h"
#include "core/control_sequences.h"
#include "core/diagnostic_forms.h"
#include "core/environment.h"
#include "core/make_directories.h"
#include "core/mrv_error.h"
#include "core/quoting.h"
#include "core/tag_jump.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "forms/launch_report.h"
#include "platform/dialog_service.h"
#include "platform/process_launch.h"
#include "widgets/ExecLogView.h"
#include "widgets/qt_text.h"

void TMainForm::ConnectExecLog() {
  mrv::ConnectHandler(ExecLog, &mrv::ExecLogView::doubleClicked, this,
                      [this] { ExecLogDblClick(); });
  ExecLog->SetKeyHook([this](QKeyEvent& event) {
    bool consumed = false;
    mrv::RunHandler([&] { consumed = ExecLogKeyDown(event.key(), event.modifiers()); });
    return consumed;
  });
  mrv::ConnectHandler(ViewerBtn, &QToolButton::clicked, this, [this] { ViewerBtnClick(); });
  // The make folders and other contexts follow the log as its lines arrive, so a jump looks
  // its line up instead of reading the log above it.
  LogContexts = std::make_unique<mrv::LogContextIndex>();
  connect(ExecLog, &mrv::ExecLogView::linesAdded, this,
          [this](size_t first, size_t end) { LogContexts->Add(ExecLog->buffer(), first, end); });
  connect(ExecLog, &mrv::ExecLogView::logReset, this, [this] { LogContexts->Reset(); });
  LogContexts->Add(ExecLog->buffer(), 0, ExecLog->buffer().LineCount() - 1);
}

std::string TMainForm::TagJumpToolPath() const {
  return ToolsFolder.empty() ? std::string() : ToolsFolder + "/lineleap";
}

std::string TMainForm::LogExportFile() const { return mrv::LogExportFile(GetHomeFolder()); }

void TMainForm::ExecLogDblClick() {
  const mrv::AppSettings& settings = Settings();
  // The display line: a log line wrapped on screen gives the part that holds the caret. A
  // line that the assembly cut is handed over whole, its pieces re-joined.
  size_t display = static_cast<size_t>(ExecLog->CaretLine());
  const mrv::ExecLogBuffer& log = ExecLog->buffer();
  size_t log_line = log.LineOfOffset(ExecLog->DisplayLineStart(display));
  auto [first, last] = log.OutputLineSpan(log_line);
  std::string line = first == last ? std::string(ExecLog->DisplayLine(display))
                                   : mrv::LogOutputLine(log, log_line);
  std::string home = GetHomeFolder();
  // Names in the output of a sub-make are relative to the folder it announced; the build's
  // other words about itself (a package's folder, a report's header) are looked up too.
  mrv::LogLineContext found = LogContexts->Context(log, log_line, home);
  std::vector<std::string> folders = mrv::TagJumpFolders(found.make_folders, home);
  mrv::TagJumpContext context{found.extra_folders, found.header_file, home};
  // A report's header counts only for its rows, which name no file themselves.
  std::vector<mrv::DiagnosticPlace> rows = mrv::ToolReportPlaces(mrv::StripControlSequences(line));
  const bool row = std::any_of(rows.begin(), rows.end(), [](const mrv::DiagnosticPlace& p) {
    return p.lookup == mrv::PlaceLookup::kHeaderFile;
  });
  if (!row) context.header_file.clear();
  // With parallel sub-makes open, the one whose folder holds the named file.
  const std::string work_folder = mrv::TagJumpWorkFolder(line, folders, context);
  std::string tool = TagJumpToolPath();
  std::string command;
  std::optional<std::string> environment;
  if (mrv::FileExists(tool)) {
    // A name that parallel sub-makes' folders leave unclear opens nothing, not a guess.
    bool ambiguous = false;
    if (folders.size() > 2) mrv::ResolveLogLine(line, folders, &ambiguous);
    if (ambiguous) return;
    command = mrv::TagJumpToolCommand(tool, line, settings.EditorProg, settings.EditorOpt);
    // The tool looks in its own folder first, then in the home folder it is told of; an
    // MRVHOME the workbench inherited (another project's) is replaced too.
    std::vector<std::string> inherited =
        ProcessEnvironmentSource ? ProcessEnvironmentSource() : mrv::ProcessEnvironment();
    bool names_home = std::any_of(inherited.begin(), inherited.end(), [](const std::string& e) {
      return e.compare(0, 8, "MRVHOME=") == 0;
    });
    if (work_folder != home || names_home || row)
      environment = mrv::ToolEnvironmentBlock(inherited, home, context.header_file);
  } else {
    std::optional<std::string> direct =
        mrv::DirectTagJumpCommand(line, folders, settings.EditorProg, settings.EditorOpt, context);
    if (!direct) return;  // no diagnostic, or no such file: silently nothing
    command = *direct;
  }
  // A jump to a file needs an editor that can start: the tool would end without a word, and
  // the jump do nothing. The editor started directly is watched for an end at once.
  const bool via_tool = mrv::FileExists(tool);
  const std::string editor_name = mrv::CpText("エディタ");
  if ((!via_tool || mrv::ResolveLogLine(line, folders)) &&
      !mrv::ProgramCanStart(editor_name, mrv::QuoteText(settings.EditorProg), work_folder))
    return;
  uint32_t exit_code = 0;
  mrv::LaunchProcess(
      command, work_folder, environment, exit_code, false, std::nullopt, -1, false, nullptr,
      via_tool ? std::function<void(int)>() : mrv::TellEarlyEnd(editor_name, command));
}

bool TMainForm::ExecLogKeyDown(int key, Qt::KeyboardModifiers shift) {
  const bool ctrl = shift & Qt::ControlModifier;
  const bool with_shift = shift & Qt::ShiftModifier;
  if (key == Qt::Key_Return || key == Qt::Key_Enter || (ctrl && key == Qt::Key_O) ||
      (with_shift && key == Qt::Key_F10)) {
    ExecLogDblClick();
    return true;
  }
  if (ctrl && (key == Qt::Key_N || key == Qt::Key_P)) {
    // The caret line: with a selection, where it starts, whichever end holds the caret.
    size_t line = static_cast<size_t>(ExecLog->CaretLine());
    if (key == Qt::Key_N) {
      // On the last line nothing moves, the view included.
      if (line + 1 < ExecLog->DisplayLineCount()) {
        ExecLog->SetCaretToLineStart(line + 1);
        ExecLog->ScrollCaretIntoView();
      }
    } else {
      if (line > 0) ExecLog->SetCaretToLineStart(line - 1);
      ExecLog->ScrollCaretIntoView();
    }
  }
  return false;
}

void TMainForm::ViewerBtnClick() {
  const mrv::AppSettings& settings = Settings();
  std::string home = GetHomeFolder();
  if (!mrv::DirectoryExists(home)) {
    mrv::DialogService::Current().ShowMessage(mrv::CpText("作業フォルダが不正です-->") + home);
    return;
  }
  // The bytes of the log as they arrived: code-page text with its CR LF line ends (no soft
  // breaks of the wrap), written chunk by chunk.
  std::string file = LogExportFile();
  if (!mrv::WriteFileAtomic(file, ExecLog->buffer().Pieces())) {
    int error = errno;
    throw mrv::MrvError("Cannot create file \"" + file + "\". " + mrv::SysErrorMessage(error));
  }
  std::string command = mrv::ViewerCommand(settings.ViewerProg, settings.ViewerOpt, file);
  // A second viewer (a nested failed run with ViewerAuto) keeps the button disabled until
  // the last one has ended.
  ++viewers_running_;
  ViewerBtn->setEnabled(false);
  struct Restore {
    TMainForm* form;
    ~Restore() {
      if (--form->viewers_running_ == 0) form->ViewerBtn->setEnabled(true);
    }
  } restore{this};
  uint32_t exit_code = 0;
  mrv::LaunchProcess(command, home, std::nullopt, exit_code, true, Caption());
  if (!settings.WorkTmpKeep && viewers_running_ == 1) ::unlink(file.c_str());
}
