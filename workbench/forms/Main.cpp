#include "forms/Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "forms/handler_guard.h"
#include "forms/qt_text.h"
#include "platform/dialog_service.h"

using mrv::CpText;
using mrv::FromQt;
using mrv::ToQt;

TMainForm* MainForm = nullptr;

namespace {

// Items of ApView sort as the list box does: without regard to case, then by code.
class ApViewItem : public QListWidgetItem {
 public:
  ApViewItem(const QString& text, int tree_index) : QListWidgetItem(text) {
    setData(Qt::UserRole, tree_index);
  }
  bool operator<(const QListWidgetItem& other) const override {
    int c = text().compare(other.text(), Qt::CaseInsensitive);
    if (c != 0) return c < 0;
    return text() < other.text();
  }
};

}  // namespace

TMainForm::TMainForm(MainFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  MainForm = this;
  CreateLayout();
  ConnectHandlers();
  SetApEditMode(false);
}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

std::string TMainForm::StatusText(int panel) const {
  return FromQt(status_panels_[panel]->text());
}

void TMainForm::SetStatusText(int panel, const std::string& text) {
  status_panels_[panel]->setText(ToQt(text));
}

std::string TMainForm::Caption() const { return FromQt(windowTitle()); }

void TMainForm::SetCaption(const std::string& text) { setWindowTitle(ToQt(text)); }

std::string TMainForm::TextOf(const QWidget* control) {
  if (auto* e = qobject_cast<const QLineEdit*>(control)) return FromQt(e->text());
  if (auto* c = qobject_cast<const QComboBox*>(control)) return FromQt(c->currentText());
  if (auto* l = qobject_cast<const QLabel*>(control)) return FromQt(l->text());
  return {};
}

void TMainForm::SetTextOf(QWidget* control, const std::string& text) {
  if (auto* e = qobject_cast<QLineEdit*>(control)) {
    e->setText(ToQt(text));
  } else if (auto* c = qobject_cast<QComboBox*>(control)) {
    c->setEditText(ToQt(text));
  } else if (auto* l = qobject_cast<QLabel*>(control)) {
    l->setText(ToQt(text));
  }
}

void TMainForm::ConnectHandlers() {
  using mrv::ConnectHandler;
  ConnectHandler(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
  for (QAction* help : {Contents1, SearchforHelpOn1, HowtoUseHelp1})
    ConnectHandler(help, &QAction::triggered, this, [this] { Contents1Click(); });
  QObject::connect(ApView, &QListWidget::itemDoubleClicked, this,
                   [this] { emit ConsoleExecRequested(); });
  ApTree->installEventFilter(this);
  ApView->installEventFilter(this);
  ConnectRunHandlers();
}

// ---- Edit state ---------------------------------------------------------------------------

void TMainForm::SetApEditMode(bool editing) {
  editing_ = editing;
  for (QAction* a : {NewAp, EditAp, DeleteAp}) a->setEnabled(!editing);
  ApInfoEditBtn->setEnabled(!editing);
  ApInfoApplyBtn->setEnabled(editing);
  ApInfoCanBtn->setEnabled(editing);
  for (QWidget* w : std::initializer_list<QWidget*>{ProjectName, EnvSelect, WorkFolder,
                                                    WorkFolderBtn, MakeFile, MakeRefBtn, MakeCmd,
                                                    BuildCmd})
    w->setEnabled(editing);
  SetStatusText(1, editing ? CpText("プロジェクト編集中") : std::string());
}

// ---- Keys ---------------------------------------------------------------------------------

bool TMainForm::ApTreeKeyDown(int& key, Qt::KeyboardModifiers shift) {
  const bool ctrl = shift & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_M:
      return true;
    case Qt::Key_L:
      ApView->setFocus();
      return true;
    case Qt::Key_F:
      if (!ctrl) return false;
      ApView->setFocus();
      return true;
    case Qt::Key_J:
      key = Qt::Key_Down;
      return false;
    case Qt::Key_K:
      key = Qt::Key_Up;
      return false;
    default:
      return false;
  }
}

bool TMainForm::ApViewKeyDown(int& key, Qt::KeyboardModifiers shift) {
  const bool ctrl = shift & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_M:
      emit ConsoleExecRequested();
      return true;
    case Qt::Key_H:
      ApTree->setFocus();
      return true;
    case Qt::Key_B:
      if (!ctrl) return false;
      ApTree->setFocus();
      return true;
    case Qt::Key_J:
      key = Qt::Key_Down;
      return false;
    case Qt::Key_N:
      if (ctrl) key = Qt::Key_Down;
      return false;
    case Qt::Key_K:
      key = Qt::Key_Up;
      return false;
    case Qt::Key_P:
      if (ctrl) key = Qt::Key_Up;
      return false;
    default:
      return false;
  }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == ApTree || watched == ApView)) {
    auto* ke = static_cast<QKeyEvent*>(event);
    int key = ke->key();
    const int original = key;
    bool consumed = false;
    mrv::RunHandler([&] {
      consumed = watched == ApTree ? ApTreeKeyDown(key, ke->modifiers())
                                   : ApViewKeyDown(key, ke->modifiers());
    });
    if (consumed) return true;
    if (key != original) {
      // The key acts as an arrow: the control gets the arrow without the modifiers, so that
      // Ctrl+N moves the selection instead of only the current item.
      QKeyEvent arrow(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(watched, &arrow);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Menu handlers ------------------------------------------------------------------------

void TMainForm::Exit1Click() { close(); }

void TMainForm::Contents1Click() {
  mrv::DialogService::Current().ShowMessage(
      CpText("現在ヘルプはありません。Readmeをご覧ください。"));
}

// ---- Window events ------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }

void TMainForm::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }

void TMainForm::changeEvent(QEvent* event) { QMainWindow::changeEvent(event); }
