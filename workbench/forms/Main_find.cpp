// Find in the log, and the log's copy and save in the form the build wrote it.
#include <QAction>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cerrno>

#include "core/atomic_file.h"
#include "core/codepage.h"
#include "core/log_text.h"
#include "core/mrv_error.h"
#include "core/tag_jump.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "platform/dialog_service.h"
#include "platform/process_launch.h"
#include "widgets/ExecLogView.h"
#include "widgets/LogFindBar.h"
#include "widgets/qt_text.h"

void TMainForm::ConnectFind() {
  FindBar = new mrv::LogFindBar(ExecLog, TabSheet2);
  FindBar->setObjectName(QStringLiteral("FindBar"));
  auto* page = static_cast<QVBoxLayout*>(TabSheet2->layout());
  page->insertWidget(page->indexOf(ExecLog) + 1, FindBar);
  // F3 and Shift+F3 from the log as well as from the bar, on this page only.
  TabSheet2->addAction(FindBar->FindNextAction());
  TabSheet2->addAction(FindBar->FindPrevAction());
  mrv::ConnectHandler(FindMenu, &QAction::triggered, this, [this] { FindMenuClick(); });
  mrv::ConnectHandler(SaveLogMenu, &QAction::triggered, this, [this] { SaveLogMenuClick(); });
  connect(ExecLog, &mrv::ExecLogView::logReset, FindBar, &mrv::LogFindBar::LogReset);
}

void TMainForm::FindMenuClick() {
  // Ctrl+F reaches here only on the log's page; the menu item from any page.
  PageControl1->setCurrentWidget(TabSheet2);
  FindBar->Open();
}

void TMainForm::SaveLogMenuClick() {
  const std::string home = GetHomeFolder();
  std::optional<std::string> chosen = mrv::DialogService::Current().ChooseSaveFile(
      mrv::CpText("実行結果の保存"),
      mrv::CpText("テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*"),
      mrv::DirectoryExists(home) ? home : std::string(), mrv::CpText("実行結果.txt"));
  if (!chosen) return;
  const mrv::ExecLogBuffer& log = ExecLog->buffer();
  const std::string text = mrv::WrittenUtf8(log, 0, log.ByteSize(), mrv::CodePage::Current());
  if (!mrv::WriteFileAtomic(*chosen, text)) {
    int error = errno;
    throw mrv::MrvError("Cannot create file \"" + *chosen + "\". " + mrv::SysErrorMessage(error));
  }
}
