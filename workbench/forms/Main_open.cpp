// Open requests: a make file handed to the running window, by a second start or by the
// window's own command line, selects the project that owns it and runs its make command.
#include <QPointer>
#include <string>

#include "core/catalogue.h"
#include "core/path_rules.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "platform/dialog_service.h"
#include "platform/single_instance.h"
#include "widgets/qt_text.h"

using mrv::CpText;
using mrv::FromQt;

namespace {

// The folder part of an open request's path with one separator after it, as project home
// folders are stored. A bare file name has no folder part: it stands for the program folder,
// which an empty home folder is stored as.
std::string RequestFolder(const std::string& path) {
  const std::string folder = mrv::FolderPart(path);
  return folder.empty() ? std::string("./") : mrv::AddTrailingBackslash(folder);
}

std::string RequestFileName(const std::string& path) {
  // No code page has "/" as a trail byte, so the last one is a separator.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void TMainForm::ConnectOpenHandlers() {
  mrv::ConnectHandler(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TMainForm::WMCopyData(const mrv::InstanceMessage& message) {
  if (message.tag != mrv::kOpenRequestTag) return;
  RunAssociatedMakeFile(mrv::OpenRequestPath(message.payload));
}

void TMainForm::Timer1Timer() {
  Timer1->stop();
  CompleteStartUp();  // the make that the request runs reads the settings
  const int index = PendingArgIndex;
  // Cleared however the request ends (a format error in the make template throws).
  struct Clear {
    int& index;
    ~Clear() { index = 0; }
  } clear{PendingArgIndex};
  if (index <= 0 || static_cast<size_t>(index) > options_.args.size()) return;
  // In turn with the requests of second starts: one that came first is served first, and one
  // that comes during this one's confirmation or run waits for it.
  mrv::HandleOwnRequest(
      [form = QPointer<TMainForm>(this),
       request = mrv::MakeOpenRequest(options_.args[static_cast<size_t>(index) - 1])] {
        if (form) form->WMCopyData(request);
      });
}

void TMainForm::RunAssociatedMakeFile(const std::string& path) {
  const std::string folder = RequestFolder(path);
  const std::string name = RequestFileName(path);
  if (!AllNode) return;
  ApTree->setCurrentItem(AllNode);
  ApTreeClick();
  for (int row = 0; row < ApView->RowCount(); ++row) {
    if (!mrv::FindProjectByMakeFile(ProjectCatalogue, ApViewRowName(row), folder, name)) continue;
    SelectApViewRow(row);
    ShowApInfo();
    RunCommand(1);
    return;
  }
  mrv::DialogService::Current().MessageBox(CpText("該当するプロジェクト定義がありません"),
                                           CpText("関連付実行エラー"), mrv::MsgIcon::Error,
                                           mrv::MsgButtons::Ok);
}
