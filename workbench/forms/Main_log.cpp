// The execution log's handlers of the main window: the tag jump, stepping through the log from
// the keyboard, and the viewer on the exported log.

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QKeyEvent>

#include "core/atomic_file.h"
#include "core/mrv_error.h"
#include "core/tag_jump.h"
#include "forms/EnvSetup.h"
#include "widgets/ExecLogView.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "widgets/qt_text.h"
#include "platform/dialog_service.h"
#include "platform/process_launch.h"

void TMainForm::ConnectExecLog() {
  mrv::ConnectHandler(ExecLog, &mrv::ExecLogView::doubleClicked, this,
                      [this] { ExecLogDblClick(); });
  ExecLog->SetKeyHook([this](QKeyEvent& event) {
    bool consumed = false;
    mrv::RunHandler([&] { consumed = ExecLogKeyDown(event.key(), event.modifiers()); });
    return consumed;
  });
  mrv::ConnectHandler(ViewerBtn, &QToolButton::clicked, this, [this] { ViewerBtnClick(); });
}

std::string TMainForm::TagJumpToolPath() const {
  return ToolsFolder.empty() ? std::string() : ToolsFolder + "/lineleap";
}

std::string TMainForm::LogExportFile() const { return mrv::LogExportFile(GetHomeFolder()); }

void TMainForm::ExecLogDblClick() {
  const mrv::AppSettings& settings = Settings();
  // The display line: a log line wrapped on screen gives the part that holds the caret.
  std::string line(ExecLog->DisplayLine(static_cast<size_t>(ExecLog->CaretLine())));
  std::string home = GetHomeFolder();
  std::string tool = TagJumpToolPath();
  std::string command;
  if (mrv::FileExists(tool)) {
    command = mrv::TagJumpToolCommand(tool, line, settings.EditorProg, settings.EditorOpt);
  } else {
    std::optional<std::string> direct =
        mrv::DirectTagJumpCommand(line, home, settings.EditorProg, settings.EditorOpt);
    if (!direct) return;  // no diagnostic, or no such file: silently nothing
    command = *direct;
  }
  uint32_t exit_code = 0;
  mrv::LaunchProcess(command, home, std::nullopt, exit_code, false, std::nullopt);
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
