#include "forms/Main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cerrno>
#include <filesystem>

#include "core/catalogue.h"
#include "core/command_args.h"
#include "core/mrv_error.h"
#include "core/path_rules.h"
#include "core/text_case.h"
#include "forms/About.h"
#include "forms/EnvSetup.h"
#include "forms/FolderSel.h"
#include "forms/handler_guard.h"
#include "forms/pictures.h"
#include "widgets/qt_text.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/registry_store.h"
#include "platform/temp_file.h"
#include "platform/window_front.h"
#include "platform/window_state.h"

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

// The registry keys of the workbench (shared with the settings store).
constexpr char kMorvaneKey[] = "\\SOFTWARE\\Fenwarde\\Morvane";
constexpr char kFenwardeKey[] = "\\SOFTWARE\\Fenwarde";
constexpr char kLastApTreeIndex[] = "Last_ApTreeIndex";

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the file is gone afterwards (it was absent, or it was deleted).
bool DeleteIfExists(const std::string& path) {
  if (path.empty()) return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string FileNamePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TMainForm::TMainForm(MainFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  MainForm = this;
  setWindowTitle(QStringLiteral("MorvaneW (Velquist)"));
  CreateLayout();
  ConnectExecLog();
  ConnectHandlers();
  mrv::RunHandler([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

std::string TMainForm::StatusText(int panel) const { return FromQt(status_panels_[panel]->text()); }

void TMainForm::SetStatusText(int panel, const std::string& text) {
  status_panels_[panel]->setText(ToQt(text));
}

std::string TMainForm::Caption() const { return FromQt(windowTitle()); }

void TMainForm::SetCaption(const std::string& text) { setWindowTitle(ToQt(text)); }

// The fields hold names (home folders, make files, command lines that name them): bytes that
// are no text in the code page come back as they went in.
std::string TMainForm::TextOf(const QWidget* control) {
  if (auto* e = qobject_cast<const QLineEdit*>(control)) return mrv::NameFromQt(e->text());
  if (auto* c = qobject_cast<const QComboBox*>(control)) return mrv::NameFromQt(c->currentText());
  if (auto* l = qobject_cast<const QLabel*>(control)) return mrv::NameFromQt(l->text());
  return {};
}

void TMainForm::SetTextOf(QWidget* control, const std::string& text) {
  if (auto* e = qobject_cast<QLineEdit*>(control)) {
    e->setText(mrv::NameToQt(text));
  } else if (auto* c = qobject_cast<QComboBox*>(control)) {
    c->setEditText(mrv::NameToQt(text));
  } else if (auto* l = qobject_cast<QLabel*>(control)) {
    l->setText(mrv::NameToQt(text));
  }
}

void TMainForm::ConnectHandlers() {
  using mrv::ConnectHandler;
  ConnectHandler(NewAp, &QAction::triggered, this, [this] { NewApClick(); });
  ConnectHandler(EditAp, &QAction::triggered, this, [this] { EditApClick(); });
  ConnectHandler(ApInfoEditBtn, &QToolButton::clicked, this, [this] { EditApClick(); });
  ConnectHandler(DeleteAp, &QAction::triggered, this, [this] { DeleteApClick(); });
  ConnectHandler(ApInfoApplyBtn, &QToolButton::clicked, this, [this] { ApInfoApplyBtnClick(); });
  ConnectHandler(ApInfoCanBtn, &QToolButton::clicked, this, [this] { ApInfoCanBtnClick(); });
  ConnectHandler(WorkFolderBtn, &QPushButton::clicked, this, [this] { WorkFolderBtnClick(); });
  ConnectHandler(MakeRefBtn, &QPushButton::clicked, this, [this] { MakeRefBtnClick(); });
  ConnectHandler(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
  ConnectHandler(About1, &QAction::triggered, this, [this] { About1Click(); });
  ConnectHandler(ReadmeR1, &QAction::triggered, this, [this] { ReadmeR1Click(); });
  ConnectHandler(EnvSetup, &QAction::triggered, this, [this] { EnvSetupClick(); });
  for (QAction* help : {Contents1, SearchforHelpOn1, HowtoUseHelp1})
    ConnectHandler(help, &QAction::triggered, this, [this] { Contents1Click(); });
  ConnectHandler(ApTree, &QTreeWidget::itemClicked, this, [this] { ApTreeClick(); });
  ConnectHandler(ApView, &QListWidget::itemClicked, this, [this] { ApViewClick(); });
  // A change of the list's selection by keyboard shows the project at once.
  ConnectHandler(ApView, &QListWidget::currentRowChanged, this, [this] {
    if (!filling_ap_view_) ApViewClick();
  });
  ApTree->installEventFilter(this);
  ApView->installEventFilter(this);
  // A double-click anywhere in the list, below its projects too, starts the console.
  ApView->viewport()->installEventFilter(this);
  ConnectRunHandlers();
  ConnectOpenHandlers();
  ConnectToolHandlers();
  ConnectProblems();
  ConnectFind();
  ConnectProgress();
}

// ---- Edit state ---------------------------------------------------------------------------

void TMainForm::SetApEditMode(bool editing) {
  editing_ = editing;
  for (QAction* a : {NewAp, EditAp, DeleteAp}) a->setEnabled(!editing);
  ApInfoEditBtn->setEnabled(!editing);
  ApInfoApplyBtn->setEnabled(editing);
  ApInfoCanBtn->setEnabled(editing);
  for (QWidget* w :
       std::initializer_list<QWidget*>{ProjectName, EnvSelect, WorkFolder, WorkFolderBtn, MakeFile,
                                       MakeRefBtn, MakeCmd, BuildCmd})
    w->setEnabled(editing);
  SetStatusText(1, editing ? CpText("プロジェクト編集中") : GetHomeFolder());
}

// ---- Keys ---------------------------------------------------------------------------------

bool TMainForm::ApTreeKeyDown(int& key, Qt::KeyboardModifiers shift) {
  const bool ctrl = shift & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_M:
      ApTreeClick();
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
  if (event->type() == QEvent::MouseButtonDblClick && watched == ApView->viewport() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    emit ConsoleExecRequested();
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
    if (watched == ApView && (key == Qt::Key_Down || key == Qt::Key_Up) && ApView->count() > 0 &&
        ApView->selectedItems().isEmpty()) {
      // A list with nothing selected takes its first project on the first arrow, as a list
      // box does; Qt's unselected current row would otherwise make it skip to the second.
      ApView->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
      mrv::RunHandler([this] { ApViewClick(); });
      return true;
    }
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

// ---- Start-up -----------------------------------------------------------------------------

std::string TMainForm::GetHomeFolder() const {
  return mrv::HomeFolderFor(ProgramFolder, TextOf(WorkFolder));
}

void TMainForm::FormCreate() {
  const std::string& program_path = options_.program_path;
  ProgramFolder = mrv::FolderPart(program_path);
  if (ProgramFolder.size() > 1) ProgramFolder = mrv::StripTrailingBackslash(ProgramFolder);
  ToolsFolder = mrv::AddTrailingBackslash(ProgramFolder) + "tools";

  TempFolder = options_.temp_folder.empty() ? mrv::TempFolder() : options_.temp_folder;
  ReservedTempFile = mrv::CreateTempFile(TempFolder, "MRV");

  EnvDefinitionPath = mrv::ProgramPathWithExtension(program_path, ".env");
  CataloguePath = mrv::ProgramPathWithExtension(program_path, ".ini");

  LastApTreeIndex = 0;
  PendingArgIndex = 0;
  Timer1->stop();
  AllNode = nullptr;

  // A registry value of the wrong type is reported and leaves the index at 0.
  mrv::RunHandler([this] { ReadLastApTreeIndex(); });

  // An unreadable file is reported and counts as empty, so the window still starts.
  mrv::RunHandler([this] { EnvDefinitionFile = mrv::IniFile::Load(EnvDefinitionPath); });
  EnvSelect->clear();
  for (const std::string& choice : mrv::EnvChoiceList(EnvDefinitionFile))
    EnvSelect->addItem(ToQt(choice));
  EnvSelect->setEditText(QString());

  const std::string mrv_ini_dir = EnvDefinitionFile.ReadString("COMMON", "MRVINIDIR", "");
  const mrv::CommandArgs args = mrv::ScanCommandLine(options_.args);
  CataloguePath = mrv::LocateCatalogue(program_path, mrv_ini_dir, args.relocation_folders);
  if (args.PendingArgIndex > 0) {
    PendingArgIndex = args.PendingArgIndex;
    // Its first tick hands the argument over to the open request.
    Timer1->setSingleShot(true);
    Timer1->start();
  }

  // An unreadable catalogue is reported and shown empty, but kept from being overwritten by
  // the next apply: the user's projects are still in the file.
  const bool loaded =
      mrv::RunHandler([this] { ProjectCatalogue = mrv::IniFile::Load(CataloguePath); });
  ProjectCatalogue.set_path(CataloguePath);
  ProjectCatalogue.set_write_protected(!loaded);
  SectionList = ProjectCatalogue.ReadSections();

  BuildApTree();
  SetApEditMode(false);
}

void TMainForm::ReadLastApTreeIndex() {
  mrv::RegistryStore store = options_.registry_file.empty()
                                 ? mrv::RegistryStore()
                                 : mrv::RegistryStore(options_.registry_file);
  if (store.OpenKey(kMorvaneKey, false) && store.ValueExists(kLastApTreeIndex))
    LastApTreeIndex = store.ReadInteger(kLastApTreeIndex);
}

void TMainForm::WriteLastApTreeIndex(int32_t value) {
  mrv::RegistryStore store = options_.registry_file.empty()
                                 ? mrv::RegistryStore()
                                 : mrv::RegistryStore(options_.registry_file);
  if (!store.OpenKey(kMorvaneKey, true)) return;
  store.WriteInteger(kLastApTreeIndex, value);
  SetStatusText(1, CpText("レジストリ２に保存しました"));
  QCoreApplication::processEvents();
}

void TMainForm::EraseRegistryInfo() {
  mrv::RegistryStore store = options_.registry_file.empty()
                                 ? mrv::RegistryStore()
                                 : mrv::RegistryStore(options_.registry_file);
  if (!store.OpenKey(kFenwardeKey, false)) return;
  if (store.DeleteKey("Morvane"))
    mrv::DialogService::Current().ShowMessage(CpText("レジストリ情報を削除しました"));
  else
    mrv::DialogService::Current().ShowMessage(CpText("レジストリ情報の消去に失敗しました"));
}

void TMainForm::FormShow() {
  SetStatusText(0, "Ver" + (AboutBox ? AboutBox->VersionText() : std::string("1.xxx")));
  RegisterHotKeys();
  PageControl1->setCurrentWidget(TabSheet1);
  SetTextOf(ApDefIniPath, CataloguePath);

  QTreeWidgetItem* found = NodeAtTreeIndex(LastApTreeIndex);
  std::string name;
  ApTree->setCurrentItem(AllNode);
  if (found && found->parent()) {
    ApTree->setCurrentItem(found->parent());
    name = FromQt(found->text(0));
  }
  ApTreeClick();
  for (int i = 0; i < ApView->count(); ++i) {
    if (mrv::SameText(FromQt(ApView->item(i)->text()), name)) {
      SelectApViewItem(ApView->item(i));
      break;
    }
  }
  ApView->setFocus();
  ShowApInfo();
}

// ---- Shutdown -----------------------------------------------------------------------------

bool TMainForm::FormCloseQuery() {
  return mrv::DialogService::Current().MessageBox(CpText("MorvaneWを終了します。"), CpText("確認"),
                                                  mrv::MsgIcon::Question,
                                                  mrv::MsgButtons::YesNo) == mrv::MsgResult::Yes;
}

void TMainForm::FormClose() {
  // The two INI files and the section list are never written here (every change was
  // written when it was made); they go with the window.
  auto& dialogs = mrv::DialogService::Current();
  if (!DeleteIfExists(ReservedTempFile))
    dialogs.ShowMessage(CpText("テンポラリファイルの削除に失敗しました"));
  if (!DeleteIfExists(LogExportFile()))
    dialogs.ShowMessage(CpText("一時作業ファイルの削除に失敗しました"));

  if (Settings().SaveLastApSel) {
    if (QListWidgetItem* item = SelectedApViewItem()) {
      const int32_t value = item->data(Qt::UserRole).toInt();
      // A store that cannot be written is reported; the close goes on all the same.
      if (value != LastApTreeIndex) mrv::RunHandler([&] { WriteLastApTreeIndex(value); });
    }
  }

  if (mrv::DesktopServices::Current().CtrlAndAltHeld()) {
    if (dialogs.MessageBox(CpText("本当にレジストリ情報を消去してもよいですか？"),
                           CpText("MorvaneW 削除確認"), mrv::MsgIcon::Information,
                           mrv::MsgButtons::YesNo) == mrv::MsgResult::Yes)
      EraseRegistryInfo();
  }
  UnregisterHotKeys();
}

// ---- Menu handlers ------------------------------------------------------------------------

void TMainForm::Exit1Click() { close(); }

void TMainForm::About1Click() {
  if (AboutBox) AboutBox->exec();
}

void TMainForm::ReadmeR1Click() {
  const std::string doc = mrv::ProgramPathWithExtension(options_.program_path, ".txt");
  struct stat st;
  if (::stat(doc.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  mrv::DesktopServices::Current().ShellOpen(doc);
}

void TMainForm::EnvSetupClick() {
  if (!EnvSetupForm) return;
  EnvSetupForm->exec();
  // Which window a window manager activates when the dialog goes is its guess (often the one
  // below): the main window asks for the focus itself.
  mrv::BringWindowToForeground(this, 0);
}

void TMainForm::Contents1Click() {
  mrv::DialogService::Current().ShowMessage(
      CpText("現在ヘルプはありません。Readmeをご覧ください。"));
}

// ---- Project browser and editor -----------------------------------------------------------

void TMainForm::BuildApTree() {
  ApTree->clear();
  AllNode = nullptr;
  const mrv::ApTreeModel model =
      mrv::BuildApTree(ProjectCatalogue, SectionList, mrv::EnvChoiceList(EnvDefinitionFile));
  std::vector<QTreeWidgetItem*> items(model.nodes.size(), nullptr);
  const QIcon root_icon = mrv::PictureIcon(mrv::Picture::EnvRoot);
  const QIcon project_icon = mrv::PictureIcon(mrv::Picture::Project);
  for (const mrv::ApTreeNode& node : model.nodes) {
    QTreeWidgetItem* item;
    if (node.level == 0) {
      item = new QTreeWidgetItem(ApTree);
      item->setIcon(0, root_icon);
    } else {
      item = new QTreeWidgetItem(items[static_cast<size_t>(node.parent)]);
      item->setIcon(0, project_icon);
    }
    item->setText(0, ToQt(node.caption));
    item->setData(0, Qt::UserRole, node.index);
    items[static_cast<size_t>(node.index)] = item;
  }
  AllNode = items.empty() ? nullptr : items[static_cast<size_t>(model.all_node)];
  ApTree->setCurrentItem(nullptr);
  ApTree->clearSelection();
}

int TMainForm::TreeIndexOf(const QTreeWidgetItem* node) const {
  return node ? node->data(0, Qt::UserRole).toInt() : -1;
}

QTreeWidgetItem* TMainForm::NodeAtTreeIndex(int index) const {
  // Display order counts every node, whether its root is expanded or not.
  int i = 0;
  for (int r = 0; r < ApTree->topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = ApTree->topLevelItem(r);
    if (i++ == index) return root;
    for (int c = 0; c < root->childCount(); ++c)
      if (i++ == index) return root->child(c);
  }
  return nullptr;
}

void TMainForm::AddApViewItem(const std::string& name, int tree_index) {
  ApView->addItem(new ApViewItem(ToQt(name), tree_index));
}

QListWidgetItem* TMainForm::SelectedApViewItem() const {
  const QList<QListWidgetItem*> selected = ApView->selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

void TMainForm::SelectApViewItem(QListWidgetItem* item) {
  filling_ap_view_ = true;
  ApView->setCurrentItem(item);
  if (item) item->setSelected(true);
  filling_ap_view_ = false;
}

void TMainForm::ApTreeClick() {
  QTreeWidgetItem* node = ApTree->currentItem();
  if (!node || !node->isSelected() || node->parent()) return;
  filling_ap_view_ = true;
  ApView->clear();
  for (int c = 0; c < node->childCount(); ++c)
    AddApViewItem(FromQt(node->child(c)->text(0)), TreeIndexOf(node->child(c)));
  ApView->setCurrentItem(nullptr);
  ApView->clearSelection();
  filling_ap_view_ = false;
}

void TMainForm::ApViewClick() { ShowApInfo(); }

void TMainForm::ClearApFields() {
  for (QWidget* w : std::initializer_list<QWidget*>{ProjectName, EnvSelect, WorkFolder, MakeFile,
                                                    MakeCmd, BuildCmd})
    SetTextOf(w, "");
}

void TMainForm::ShowApInfo() {
  QListWidgetItem* item = SelectedApViewItem();
  if (!item) return;
  const std::string name = FromQt(item->text());
  if (std::optional<mrv::ProjectEntry> entry = mrv::ReadProjectEntry(ProjectCatalogue, name)) {
    SetTextOf(ProjectName, name);
    SetTextOf(EnvSelect, entry->EnvSelect);
    // Shown with its trailing separator; the catalogue keeps what it holds. An empty text is
    // shown as "./", the program folder as the empty text names it (a lone "/" is the root).
    const std::string work = entry->WorkFolder.empty()
                                 ? std::string("./")
                                 : mrv::AddTrailingBackslash(entry->WorkFolder);
    SetTextOf(WorkFolder, work);
    SetTextOf(MakeFile, entry->MakeFile);
    SetTextOf(MakeCmd, entry->MakeCmd);
    SetTextOf(BuildCmd, entry->BuildCmd);
  } else {
    ClearApFields();
  }
  SetStatusText(1, GetHomeFolder());
  const std::string caption = TextOf(ProjectName) + " - MorvaneW";
  SetCaption(caption);
  mrv::ApplicationTitle() = caption;
}

void TMainForm::NewApClick() {
  SetApEditMode(true);
  SetTextOf(ProjectName, "");
  SetTextOf(EnvSelect, "");
  SetTextOf(WorkFolder, "");
  SetTextOf(MakeFile, "makefile");
  SetTextOf(MakeCmd, "make -f%s");
  SetTextOf(BuildCmd, "make -f%s -B");
  ProjectName->setFocus();
}

void TMainForm::EditApClick() {
  if (ApView->count() == 0) {
    NewApClick();
    return;
  }
  SetApEditMode(true);
  EnvSelect->setFocus();
}

void TMainForm::ApInfoApplyBtnClick() {
  auto& dialogs = mrv::DialogService::Current();
  const std::string name = TextOf(ProjectName);
  if (name.empty()) {
    dialogs.ShowMessage(CpText("プロジェクト名が不正です"));
    return;
  }
  if (!IsFolder(GetHomeFolder())) {
    dialogs.ShowMessage(CpText("作業フォルダが不正です"));
    return;
  }
  // An empty home folder is stored as "./": a lone "/" would name the root here, not the
  // program folder.
  const std::string work = TextOf(WorkFolder);
  if (work.empty())
    SetTextOf(WorkFolder, "./");
  else if (!mrv::CodePage::Current().EndsWithChar(work, '/'))
    SetTextOf(WorkFolder, work + "/");
  if (dialogs.MessageBox(CpText("プロジェクト情報を保存します。"), CpText("確認"),
                         mrv::MsgIcon::Question, mrv::MsgButtons::OkCancel) != mrv::MsgResult::Ok)
    return;

  mrv::ProjectEntry entry{name,
                          TextOf(EnvSelect),
                          TextOf(WorkFolder),
                          TextOf(MakeFile),
                          TextOf(MakeCmd),
                          TextOf(BuildCmd)};
  mrv::WriteProjectEntry(ProjectCatalogue, entry);  // throws: the editor stays in Editing

  SectionList = ProjectCatalogue.ReadSections();
  filling_ap_view_ = true;
  ApView->clear();
  for (const std::string& section : SectionList) AddApViewItem(section, 0);
  filling_ap_view_ = false;
  BuildApTree();
  ApTreeClick();
  for (int i = 0; i < ApView->count(); ++i) {
    if (mrv::SameText(FromQt(ApView->item(i)->text()), name)) {
      SelectApViewItem(ApView->item(i));
      break;
    }
  }
  SetApEditMode(false);
}

void TMainForm::ApInfoCanBtnClick() {
  if (mrv::DialogService::Current().MessageBox(CpText("編集を破棄しますか？"), CpText("確認"),
                                               mrv::MsgIcon::Question,
                                               mrv::MsgButtons::OkCancel) != mrv::MsgResult::Ok)
    return;
  ShowApInfo();
  SetApEditMode(false);
}

void TMainForm::DeleteApClick() {
  auto& dialogs = mrv::DialogService::Current();
  QListWidgetItem* item = SelectedApViewItem();
  if (!item) {
    dialogs.ShowMessage(CpText("ＡＰが選択されていません"));
    return;
  }
  const std::string name = FromQt(item->text());
  if (!ProjectCatalogue.SectionExists(name)) return;
  if (dialogs.MessageBox(TextOf(ProjectName) + "\r" + CpText("プロジェクトを削除しますか？"),
                         Caption(), mrv::MsgIcon::Question,
                         mrv::MsgButtons::OkCancel) != mrv::MsgResult::Ok)
    return;
  mrv::DeleteProjectEntry(ProjectCatalogue, name);  // throws: the list keeps the entry
  filling_ap_view_ = true;
  delete item;
  ApView->setCurrentItem(nullptr);
  ApView->clearSelection();
  filling_ap_view_ = false;
  ClearApFields();
}

void TMainForm::WorkFolderBtnClick() {
  if (!FolderSelBox) return;
  if (FolderSelBox->exec() == QDialog::Accepted) SetTextOf(WorkFolder, FolderSelBox->FolderText());
}

void TMainForm::MakeRefBtnClick() {
  std::optional<std::string> chosen = mrv::DialogService::Current().ChooseOpenFile(
      "", CpText("メイクファイル(*.mak)|*.mak|すべてのファイル(*.*)|*.*"), GetHomeFolder(), "");
  if (chosen) SetTextOf(MakeFile, FileNamePart(*chosen));
}

// ---- Window events ------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  HoldMaximisedSize();
  if (shown_once_) return;
  shown_once_ = true;
  mrv::RunHandler([this] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  bool may_close = false;
  mrv::RunHandler([&] { may_close = FormCloseQuery(); });
  if (!may_close) {
    event->ignore();
    return;
  }
  mrv::RunHandler([this] { FormClose(); });
  event->accept();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  HoldMaximisedSize();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) HoldMaximisedSize();
}

// FormCanResize refuses every resize: once the window has its maximised size it keeps it.
void TMainForm::HoldMaximisedSize() {
  if (!isVisible() || FormCanResize()) return;
  switch (mrv::WindowManagerStateOf(this)) {
    case mrv::WindowManagerState::Maximised:
      // The window manager holds the size (a fixed size here would make it drop the state).
      wm_maximised_ = true;
      return;
    case mrv::WindowManagerState::NotMaximised:
      // Restored by the user or moved out of the state: maximised again.
      if (wm_maximised_ && !isMinimized())
        QTimer::singleShot(0, this, [this] {
          if (!isMinimized() &&
              mrv::WindowManagerStateOf(this) == mrv::WindowManagerState::NotMaximised)
            showMaximized();
        });
      return;
    case mrv::WindowManagerState::None:
    case mrv::WindowManagerState::Unknown:
      // Nobody else holds the size: once it fills the available screen the window keeps it,
      // and a resize by another program (which no window manager stops) is undone.
      if (!size_locked_ && isMaximized() && screen() &&
          frameGeometry().size() == screen()->availableGeometry().size()) {
        size_locked_ = true;
        locked_size_ = size();
        setFixedSize(locked_size_);
      } else if (size_locked_ && size() != locked_size_) {
        QTimer::singleShot(0, this, [this] {
          if (size() != locked_size_) resize(locked_size_);
        });
      }
      return;
  }
}
