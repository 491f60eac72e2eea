/*
 * Shows the command associated with .mak files and lets the user set or remove the association. A
 * click goes through Guarded to its handler, which asks with Confirmed, writes through
 * association_, sends the change notice and reads the status again. The constructor leaves the
 * status label empty, so ShowAssocStatus has to be called once before the label and the buttons
 * reflect the association.
 */
#include "widgets/AssocExtGroup.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <exception>
#include <utility>

#include "core/mrv_error.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/file_association.h"
#include "widgets/qt_text.h"

namespace {

// A button's handler: what it throws is shown by the general error report.
template <typename Fn>
void Guarded(Fn fn) {
  // Clicks are delivered by Qt's event loop, which an exception must not pass through, so it ends
  // here as a message.
  try {
    fn();
  } catch (const std::exception& e) {
    mrv::ShowErrorReport(e.what());
  }
}

// The question before a set or clear; only Yes goes on.
bool Confirmed(const char* question) {
  mrv::DesktopServices::Current().Beep();
  return mrv::DialogService::Current().MessageBox(mrv::CpText(question), mrv::CpText("確認"),
                                                  mrv::MsgIcon::Information,
                                                  mrv::MsgButtons::YesNo) == mrv::MsgResult::Yes;
}

}  // namespace

TAssocExtGroup::TAssocExtGroup(mrv::FileAssociation* association, std::string program_path,
                               QWidget* parent)
    : QGroupBox(QString::fromUtf8("拡張子関連付"), parent),
      association_(association),
      program_path_(std::move(program_path)) {
  setObjectName("AssocExtGroup");
  // association_ points either to the caller's object, which must then outlive the group, or to
  // own_association_, which the group deletes.
  if (!association_) {
    own_association_ = mrv::MakeXdgFileAssociation(mrv::XdgFolders::FromEnvironment());
    association_ = own_association_.get();
  }

  Label27 = new QLabel(QStringLiteral("関連付け情報："), this);
  Label27->setObjectName(QStringLiteral("Label27"));
  AssocExtStatus = new QLabel(this);
  AssocExtStatus->setObjectName(QStringLiteral("AssocExtStatus"));
  AssocExtStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  AssocExtStatus->setFixedSize(330, 21);
  AssocExtStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  AssocExtSetBtn = new QPushButton(QStringLiteral(".mak 関連付"), this);
  AssocExtSetBtn->setObjectName(QStringLiteral("AssocExtSetBtn"));
  AssocExtClrBtn = new QPushButton(QStringLiteral("関連付削除"), this);
  AssocExtClrBtn->setObjectName(QStringLiteral("AssocExtClrBtn"));
  // The handler itself lets exceptions out; code that calls it directly instead of clicking has to
  // catch them.
  connect(AssocExtSetBtn, &QPushButton::clicked, this,
          [this] { Guarded([this] { AssocExtSetBtnClick(); }); });
  connect(AssocExtClrBtn, &QPushButton::clicked, this,
          [this] { Guarded([this] { AssocExtClrBtnClick(); }); });

  auto* layout = new QGridLayout(this);
  layout->addWidget(Label27, 0, 0);
  layout->addWidget(AssocExtStatus, 0, 1, 1, 3);
  layout->addWidget(AssocExtSetBtn, 1, 2);
  layout->addWidget(AssocExtClrBtn, 1, 3);
  layout->setColumnStretch(1, 1);
}

// Defined here because the header only forward-declares FileAssociation, and unique_ptr needs the
// complete type to delete it.
TAssocExtGroup::~TAssocExtGroup() = default;

void TAssocExtGroup::ShowAssocStatus() {
  // Any command counts as associated, even one naming another program; Set then stays disabled
  // until the association is cleared.
  const std::string command = association_->AssociatedCommand();
  const bool associated = !command.empty();
  AssocExtStatus->setText(associated ? mrv::ToQt(command)
                                     : QStringLiteral("関連付けされていません。"));
  // The whole command on hover, where the box is too narrow for it.
  AssocExtStatus->setToolTip(associated ? AssocExtStatus->text() : QString());
  AssocExtSetBtn->setEnabled(!associated);
  AssocExtClrBtn->setEnabled(associated);
}

void TAssocExtGroup::AssocExtSetBtnClick() {
  if (!Confirmed(".makファイルをこのソフトに関連付けますか？")) return;
  association_->Set(program_path_);
  association_->NotifyChange();
  // Read back from the service, so the label shows what is now in force, not what was requested.
  ShowAssocStatus();
}

void TAssocExtGroup::AssocExtClrBtnClick() {
  if (!Confirmed("関連付けを削除しますか？")) return;
  association_->Clear();
  association_->NotifyChange();
  ShowAssocStatus();
}
