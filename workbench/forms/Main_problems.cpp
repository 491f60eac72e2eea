// The problems list under the log, its counts and next / previous diagnostic.
#include <QBoxLayout>
#include <QTableView>
#include <memory>

#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "platform/desktop_services.h"
#include "widgets/ExecLogView.h"
#include "widgets/ProblemsView.h"

namespace {

QString CountText(const mrv::ProblemList& list) {
  return QStringLiteral("エラー %1  警告 %2")
      .arg(list.Count(mrv::LineKind::kError))
      .arg(list.Count(mrv::LineKind::kWarning));
}

}  // namespace

void TMainForm::ConnectProblems() {
  auto* page = qobject_cast<QBoxLayout*>(TabSheet2->layout());
  ProblemsList = new mrv::ProblemsView(ExecLog, TabSheet2);
  ProblemsList->setObjectName(QStringLiteral("ProblemsList"));
  if (page) page->insertWidget(page->indexOf(Panel1), ProblemsList);
  ProblemsList->hide();

  // The user's choice: a list turned off stays off for later runs until turned on again.
  auto wanted = std::make_shared<bool>(true);
  auto show_list = [this](bool on) {
    ProblemsList->setVisible(on);
    const QSignalBlocker block(ProblemsMenu);
    ProblemsMenu->setChecked(on);
  };
  connect(ProblemsMenu, &QAction::triggered, this, [wanted, show_list](bool on) {
    *wanted = on;
    show_list(on);
  });
  connect(ExecLog, &mrv::ExecLogView::logReset, this, [show_list] { show_list(false); });
  connect(ProblemsList, &mrv::ProblemsView::firstProblemArrived, this, [wanted, show_list] {
    if (*wanted) show_list(true);
  });
  connect(ProblemsList, &mrv::ProblemsView::problemsChanged, this, [this] {
    const QString text = CountText(ProblemsList->Problems());
    if (ProblemCountPanel->text() != text) ProblemCountPanel->setText(text);
  });

  connect(ProblemsList, &mrv::ProblemsView::rowActivated, this,
          [this](size_t line) { mrv::RunHandler([&] { ProblemsListActivate(line); }); });
  mrv::ConnectHandler(NextDiagMenu, &QAction::triggered, this, [this] { NextDiagMenuClick(true); });
  mrv::ConnectHandler(PrevDiagMenu, &QAction::triggered, this,
                      [this] { NextDiagMenuClick(false); });
}

void TMainForm::ProblemsListActivate(size_t line) {
  const mrv::ExecLogBuffer& log = ExecLog->buffer();
  if (line >= log.LineCount()) return;
  ExecLog->SetCaretOffset(log.LineStart(line));
  ExecLog->ScrollCaretIntoView();
  ExecLogDblClick();
}

void TMainForm::NextDiagMenuClick(bool forward) {
  bool wrapped = false;
  const std::optional<int> row = ProblemsList->StepRow(forward, &wrapped);
  if (!row || wrapped) mrv::DesktopServices::Current().Beep();
  if (!row) return;
  ProblemsList->SetCurrentRow(*row);
  PageControl1->setCurrentWidget(TabSheet2);
  ProblemsListActivate(ProblemsList->RowLine(*row));
}
