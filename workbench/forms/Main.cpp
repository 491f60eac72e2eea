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
#include <QWindow>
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
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/registry_store.h"
#include "platform/temp_file.h"
#include "platform/window_front.h"
#include "platform/window_state.h"
#include "widgets/TextListModel.h"
#include "widgets/qt_text.h"

using mrv::CpText;
using mrv::FromQt;
using mrv::ToQt;

TMainForm* MainForm = nullptr;

namespace {

// True when a section name comes back from its list text unchanged: well-formed UTF-8 without
// a CR (which the text turns into a line break).
bool ListTextRoundTrips(std::string_view name) {
  return mrv::CodePage::Current().RoundTrips(name) && name.find('\r') == std::string_view::npos;
}

// ToQt of a section name; well-formed UTF-8 goes straight in.
QString ListText(std::string_view name) {
  if (ListTextRoundTrips(name))
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  return ToQt(name);
}

// The order of ApView: without regard to case, then by code.
bool ListsBefore(const QString& a, const QString& b) {
  int c = a.compare(b, Qt::CaseInsensitive);
  if (c != 0) return c < 0;
  return a < b;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

unsigned char Folded(char c) {
  return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

// Section names as ApView orders them. Pure ASCII names in the UTF-8 code page are compared as
// bytes folded to lower case on the way, the same order their Qt texts give, without making
// the texts; only the other names are made Qt texts, once.
class ListOrder {
 public:
  using Names = decltype(TMainForm::SectionList);
  explicit ListOrder(const Names& names) : names_(names), ascii_(names.size(), false) {
    const bool utf8 = mrv::CodePage::Current().kind() == mrv::CodePageKind::Utf8;
    bool others = false;
    for (size_t i = 0; i < names.size(); ++i) {
      ascii_[i] = utf8 && IsAscii(Name(i));
      others = others || !ascii_[i];
    }
    if (!others) return;
    texts_.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i)
      if (!ascii_[i]) texts_[i] = ToQt(Name(i));
  }
  std::string_view Name(size_t i) const { return names_[i]; }
  bool Ascii(size_t i) const { return ascii_[i]; }
  // Below 0, 0 or above 0 as a lists before, equal to or after b.
  int Compare(uint32_t a, uint32_t b) const {
    if (ascii_[a] && ascii_[b]) {
      const std::string_view x = Name(a), y = Name(b);
      const size_t m = std::min(x.size(), y.size());
      for (size_t i = 0; i < m; ++i) {
        const unsigned char fx = Folded(x[i]), fy = Folded(y[i]);
        if (fx != fy) return fx < fy ? -1 : 1;
      }
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      return x.compare(y);
    }
    const QString tx = ascii_[a] ? ToQt(Name(a)) : texts_[a];
    const QString ty = ascii_[b] ? ToQt(Name(b)) : texts_[b];
    if (ListsBefore(tx, ty)) return -1;
    return ListsBefore(ty, tx) ? 1 : 0;
  }

 private:
  const Names& names_;
  std::vector<bool> ascii_;
  std::vector<QString> texts_;  // only when some name is not plain ASCII
};

// True when section a lists before section b. Equal texts list the later section first, as
// each sorted insert puts it before its equals.
auto ListsEarlier(const ListOrder& order) {
  return [&order](uint32_t a, uint32_t b) {
    const int c = order.Compare(a, b);
    return c != 0 ? c < 0 : a > b;
  };
}

// Every section's position in the list's order.
std::vector<uint32_t> RankedOrder(const mrv::SectionNames& names) {
  const size_t n = names.size();
  const ListOrder order(names);
  const auto before = ListsEarlier(order);
  // Plain names are sorted by the eight folded bytes after the prefix they all share first,
  // as numbers; only names equal there are compared whole.
  size_t shared = std::string::npos;
  std::string_view first;
  bool have_first = false;
  for (size_t i = 0; i < n; ++i) {
    if (!order.Ascii(i)) continue;
    const std::string_view name = order.Name(i);
    if (!have_first) {
      have_first = true;
      first = name;
      shared = name.size();
      continue;
    }
    size_t m = 0;
    const size_t limit = std::min(shared, name.size());
    while (m < limit && Folded(name[m]) == Folded(first[m])) ++m;
    shared = m;
  }
  // Twelve bytes a section: the head in two halves and the position.
  struct Ranked {
    uint32_t hi, lo, pos;
  };
  std::vector<Ranked> ranked(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t head = 0;
    if (order.Ascii(i)) {
      const std::string_view name = order.Name(i);
      for (size_t b = 0; b < 8; ++b) {
        const size_t at = shared + b;
        head = head << 8 | (at < name.size() ? Folded(name[at]) : 0);
      }
    }
    ranked[i] = Ranked{static_cast<uint32_t>(head >> 32), static_cast<uint32_t>(head),
                       static_cast<uint32_t>(i)};
  }
  std::sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
    if (order.Ascii(a.pos) && order.Ascii(b.pos) && (a.hi != b.hi || a.lo != b.lo))
      return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
    return before(a.pos, b.pos);
  });
  std::vector<uint32_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = ranked[i].pos;
  return out;
}

// The registry keys of the workbench (shared with the settings store).
constexpr char kMorvaneKey[] = "\\SOFTWARE\\Fenwarde\\Morvane";
constexpr char kFenwardeKey[] = "\\SOFTWARE\\Fenwarde";
constexpr char kLastApTreeIndex[] = "Last_ApTreeIndex";

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// gives false.
bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the file is gone afterwards (it was absent, or it was deleted).
bool DeleteIfExists(const std::string& path) {
  // An empty path names no file, so FormClose has no failure to report for it.
  if (path.empty()) return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// "/src/app/main.mak" gives "main.mak", a path without a slash comes back whole, and one that ends
// in a slash gives an empty string.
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
  if (!options_.after_first_frame) ConnectExecLog();
  ConnectHandlers();
  mrv::RunHandler([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

// panel must be a valid index into status_panels_. Panel 0 shows the version, panel 1 the home
// folder or a message about the current state.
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
  connect(ApTree, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* item) { PopulateRoot(item); });
  ConnectHandler(ApView, &mrv::ApListView::clicked, this, [this] { ApViewClick(); });
  // A change of the list's selection by keyboard shows the project at once.
  ConnectHandler(ApView, &mrv::ApListView::currentRowChanged, this, [this] {
    if (!filling_ap_view_) ApViewClick();
  });
  ApTree->installEventFilter(this);
  ApView->installEventFilter(this);
  // A double-click anywhere in the list, below its projects too, starts the console.
  ApView->viewport()->installEventFilter(this);
  ConnectOpenHandlers();
  ConnectToolHandlers();
  if (!options_.after_first_frame) ConnectPageHandlers();
}

void TMainForm::ConnectPageHandlers() {
  ConnectRunHandlers();
  ConnectProblems();
  ConnectFind();
  ConnectProgress();
}

void TMainForm::CreateOtherPages() {
  // The stand-ins' tabs go to the pages, in their places.
  QWidget* const stand_ins[] = {PageControl1->widget(1), PageControl1->widget(2)};
  CreatePage2();
  CreatePage3();
  for (QWidget* stand_in : stand_ins) {
    PageControl1->removeTab(PageControl1->indexOf(stand_in));
    delete stand_in;
  }
  ConnectExecLog();
  ConnectPageHandlers();
}

// ---- Edit state ---------------------------------------------------------------------------

void TMainForm::SetApEditMode(bool editing) {
  // The commands that start or delete a project are enabled exactly when the editor's fields and
  // its apply and cancel buttons are not. On leaving the editing state panel 1 shows the home
  // folder, which is worked out from the WorkFolder field, so that field must have its final text
  // before this is called with false.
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
  // The result and key together tell eventFilter what to do. True means the key has been used up;
  // false with a changed key means that arrow is to be sent instead, as J becomes Down; false with
  // the key unchanged leaves it to the tree, as with F without Ctrl.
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
  // Follows the same contract as ApTreeKeyDown. N and P become arrows only with Ctrl and B needs
  // Ctrl to move the focus, so without it these letters go on to the list; H, J, K and M act with
  // or without it.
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

namespace {

// Until CompleteStartUp has run, the first input anywhere in the program runs it first.
class StartUpInput : public QObject {
 public:
  explicit StartUpInput(TMainForm* form) : QObject(form), form_(form) {}
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
        mrv::RunHandler([this] { form_->CompleteStartUp(); });
        break;
      default:
        break;
    }
    return false;
  }

 private:
  TMainForm* form_;
};

}  // namespace

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle()) {
    if (start_up_pending_ && windowHandle()->isExposed())
      QTimer::singleShot(0, this, [this] { mrv::RunHandler([this] { CompleteStartUp(); }); });
    return QMainWindow::eventFilter(watched, event);
  }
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
    if (watched == ApView && (key == Qt::Key_Down || key == Qt::Key_Up) && ApView->RowCount() > 0 &&
        ApView->SelectedRow() < 0) {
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
  // Uses the text now in the WorkFolder field, not the stored entry, so during editing the result
  // follows what the user has typed.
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

  StartUpFiles files = options_.start_up_files ? options_.start_up_files()
                                               : ReadStartUpFiles(program_path, options_.args);

  // An unreadable file is reported and counts as empty, so the window still starts.
  const bool env_read = mrv::RunHandler([&] {
    if (files.env_error) std::rethrow_exception(files.env_error);
    EnvDefinitionFile = std::move(files.env_definition);
  });
  if (auto* choices = qobject_cast<mrv::TextListModel*>(EnvSelect->model()))
    choices->SetTexts(mrv::EnvChoiceList(EnvDefinitionFile));
  EnvSelect->setEditText(QString());

  const mrv::CommandArgs args = mrv::ScanCommandLine(options_.args);
  CataloguePath = files.catalogue_path;
  if (args.PendingArgIndex > 0) {
    PendingArgIndex = args.PendingArgIndex;
    // Its first tick hands the argument over to the open request.
    Timer1->setSingleShot(true);
    Timer1->start();
  }

  // An unreadable catalogue is reported and shown empty, but kept from being overwritten by
  // the next apply: the user's projects are still in the file.
  const bool loaded = mrv::RunHandler([&] {
    if (files.catalogue_error) std::rethrow_exception(files.catalogue_error);
    ProjectCatalogue = std::move(files.catalogue);
  });
  ProjectCatalogue.set_path(CataloguePath);
  ProjectCatalogue.set_write_protected(!loaded);
  if (env_read && loaded && files.laid_out) {
    SectionList = std::move(files.sections);
    ap_order_ = std::move(files.order);
    ap_rank_.clear();
    ap_tree_ = std::move(files.tree);
    MakeApTreeRoots();
  } else {
    SectionList = ProjectCatalogue.Names();
    RankSections({});
    BuildApTree();
  }
  SetApEditMode(false);
}

StartUpFiles ReadStartUpFiles(const std::string& program_path,
                              const std::vector<std::string>& args) {
  StartUpFiles files;
  try {
    files.env_definition = mrv::IniFile::Load(mrv::ProgramPathWithExtension(program_path, ".env"));
  } catch (...) {
    files.env_error = std::current_exception();
  }
  const std::string mrv_ini_dir = files.env_definition.ReadString("COMMON", "MRVINIDIR", "");
  files.catalogue_path = mrv::LocateCatalogue(program_path, mrv_ini_dir,
                                              mrv::ScanCommandLine(args).relocation_folders);
  try {
    files.catalogue = mrv::IniFile::Load(files.catalogue_path);
  } catch (...) {
    files.catalogue_error = std::current_exception();
  }
  if (files.env_error || files.catalogue_error) return files;
  // Anything that fails here is made again, and reported, by the window itself.
  try {
    files.sections = files.catalogue.Names();
    files.order = RankedOrder(files.sections);
    files.tree = mrv::LayOutApTree(files.catalogue, files.sections,
                                   mrv::EnvChoiceList(files.env_definition));
    files.laid_out = true;
  } catch (...) {
  }
  return files;
}

void TMainForm::ReadLastApTreeIndex() {
  mrv::RegistryStore store = options_.registry_file.empty()
                                 ? mrv::RegistryStore()
                                 : mrv::RegistryStore(options_.registry_file);
  // A key that does not open or a value that is absent leaves LastApTreeIndex at the 0 given by
  // FormCreate.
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
  // Lets the message be painted before FormClose goes on and the window disappears.
  QCoreApplication::processEvents();
}

void TMainForm::EraseRegistryInfo() {
  mrv::RegistryStore store = options_.registry_file.empty()
                                 ? mrv::RegistryStore()
                                 : mrv::RegistryStore(options_.registry_file);
  // The parent key is opened because Morvane is deleted as a subkey of it. If the parent does not
  // open, the call ends without a message.
  if (!store.OpenKey(kFenwardeKey, false)) return;
  if (store.DeleteKey("Morvane"))
    mrv::DialogService::Current().ShowMessage(CpText("レジストリ情報を削除しました"));
  else
    mrv::DialogService::Current().ShowMessage(CpText("レジストリ情報の消去に失敗しました"));
}

void TMainForm::FormShow() {
  // A start-up that makes the About box after the first frame reads its version as it will.
  std::string version = "1.xxx";
  if (AboutBox)
    version = AboutBox->VersionText();
  else if (options_.after_first_frame)
    version = TAboutBox::VersionTextOf(options_.program_path);
  SetStatusText(0, "Ver" + version);
  // The keys come from the settings; when those are made after the first frame, so are they.
  if (options_.after_first_frame)
    start_up_pending_ = true;
  else
    RegisterHotKeys();
  PageControl1->setCurrentWidget(TabSheet1);
  SetTextOf(ApDefIniPath, CataloguePath);

  // The saved index is looked up in the layout: no project node is made for it.
  std::string name;
  ApTree->setCurrentItem(AllNode);
  size_t root = 0;
  int child = -1;
  if (ap_tree_.Locate(LastApTreeIndex, root, child) && child >= 0 &&
      root < static_cast<size_t>(ApTree->topLevelItemCount())) {
    ApTree->setCurrentItem(ApTree->topLevelItem(static_cast<int>(root)));
    name = FromQt(ToQt(SectionList[ap_tree_.children[root][static_cast<size_t>(child)]]));
  }
  ApTreeClick();
  if (const int row = FindApViewRow(name); row >= 0) SelectApViewRow(row);
  ApView->setFocus();
  ShowApInfo();
}

void TMainForm::CompleteStartUp() {
  if (!start_up_pending_) return;
  start_up_pending_ = false;
  if (start_up_input_) {
    start_up_input_->deleteLater();  // it may be the caller
    QCoreApplication::instance()->removeEventFilter(start_up_input_);
    start_up_input_ = nullptr;
  }
  if (!ExecLog) CreateOtherPages();
  options_.after_first_frame(*this);
  RegisterHotKeys();
  TakeEarlyHotKeyPresses();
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
    if (const int row = SelectedApViewRow(); row >= 0) {
      const int32_t value = ApView->Row(row).tree_index;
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
  // The menu item does nothing unless the text file exists and is a regular file.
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
  ap_tree_ =
      mrv::LayOutApTree(ProjectCatalogue, SectionList, mrv::EnvChoiceList(EnvDefinitionFile));
  MakeApTreeRoots();
}

namespace {

// A root of the tree that answers its caption, icon and tree index from the layout instead of
// holding them: an environment file of a million sections makes a million roots, each of
// which would otherwise keep a Qt text and three stored values. Values set on it later are
// kept and answered as on any item.
class ApTreeRootItem : public QTreeWidgetItem {
 public:
  ApTreeRootItem(const mrv::ApTreeLayout& layout, size_t root, const QIcon& icon)
      : layout_(layout),
        root_(static_cast<uint32_t>(root)),
        index_(layout.root_index[root]),
        icon_(icon) {}

  QVariant data(int column, int role) const override {
    if (column == 0) {
      // The layout is replaced just before its roots are made again: an item of the old
      // layout is never shown after that, but is kept from reading past the new one.
      if ((role == Qt::DisplayRole || role == Qt::EditRole) && !(set_ & kText))
        return root_ < layout_.roots.size() ? ToQt(layout_.roots[root_]) : QString();
      if (role == Qt::DecorationRole && !(set_ & kIcon)) return icon_;
      if (role == Qt::UserRole && !(set_ & kIndex)) return index_;
    }
    return QTreeWidgetItem::data(column, role);
  }
  void setData(int column, int role, const QVariant& value) override {
    if (column == 0) {
      if (role == Qt::DisplayRole || role == Qt::EditRole) set_ |= kText;
      if (role == Qt::DecorationRole) set_ |= kIcon;
      if (role == Qt::UserRole) set_ |= kIndex;
    }
    QTreeWidgetItem::setData(column, role, value);
  }

 private:
  static constexpr uint8_t kText = 1, kIcon = 2, kIndex = 4;
  const mrv::ApTreeLayout& layout_;
  uint32_t root_;
  int index_;
  uint8_t set_ = 0;
  QIcon icon_;
};

}  // namespace

void TMainForm::MakeApTreeRoots() {
  ApTree->clear();
  AllNode = nullptr;
  // Only the roots are made here: a root's project nodes come when it is first opened or one
  // of them is asked for, so a catalogue of any size builds at once.
  const QIcon root_icon = mrv::PictureIcon(mrv::Picture::EnvRoot);
  QList<QTreeWidgetItem*> roots;
  roots.reserve(static_cast<qsizetype>(ap_tree_.roots.size()));
  for (size_t r = 0; r < ap_tree_.roots.size(); ++r) {
    auto* item = new ApTreeRootItem(ap_tree_, r, root_icon);
    if (!ap_tree_.children[r].empty())
      item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    roots.push_back(item);
  }
  ApTree->insertTopLevelItems(0, roots);
  AllNode = roots.isEmpty() ? nullptr : roots.front();
  ApTree->setCurrentItem(nullptr);
  ApTree->clearSelection();
}

void TMainForm::PopulateRoot(QTreeWidgetItem* root) {
  if (!root || root->parent() || root->childCount() > 0) return;
  size_t r = 0;
  int child = -1;
  if (!ap_tree_.Locate(TreeIndexOf(root), r, child) || child != -1) return;
  const mrv::ApTreeChildren kids = ap_tree_.children[r];
  if (kids.empty()) return;
  const QIcon project_icon = mrv::PictureIcon(mrv::Picture::Project);
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(kids.size()));
  for (size_t c = 0; c < kids.size(); ++c) {
    auto* item = new QTreeWidgetItem;
    item->setIcon(0, project_icon);
    item->setText(0, ToQt(SectionList[kids[c]]));
    item->setData(0, Qt::UserRole, ap_tree_.ChildIndex(r, c));
    items.push_back(item);
  }
  root->addChildren(items);
}

// No node gives -1, which is not a position in the tree.
int TMainForm::TreeIndexOf(const QTreeWidgetItem* node) const {
  return node ? node->data(0, Qt::UserRole).toInt() : -1;
}

QTreeWidgetItem* TMainForm::NodeAtTreeIndex(int index) const {
  // Display order counts every node, whether its root is expanded or not.
  size_t r = 0;
  int child = -1;
  if (!ap_tree_.Locate(index, r, child) || r >= static_cast<size_t>(ApTree->topLevelItemCount()))
    return nullptr;
  QTreeWidgetItem* root = ApTree->topLevelItem(static_cast<int>(r));
  if (child < 0) return root;
  const_cast<TMainForm*>(this)->PopulateRoot(root);
  return root->child(child);
}

void TMainForm::RankSections(const mrv::SectionNames& previous) {
  const size_t n = SectionList.size();
  const bool appended = !previous.empty() && previous.size() <= n &&
                        ap_order_.size() == previous.size() &&
                        std::equal(previous.begin(), previous.end(), SectionList.begin());
  if (appended) {
    // Only new sections at the end: each goes to its place among the ranked ones.
    const ListOrder order(SectionList);
    const auto before = ListsEarlier(order);
    for (size_t i = previous.size(); i < n; ++i) {
      const auto p = static_cast<uint32_t>(i);
      auto at = std::lower_bound(ap_order_.begin(), ap_order_.end(), p, before);
      ap_order_.insert(at, p);
    }
  } else {
    ap_order_ = RankedOrder(SectionList);
  }
  // The ranks are made when a root other than "全て" first lists its projects.
  ap_rank_.clear();
  ap_rank_.shrink_to_fit();
}

void TMainForm::FillApView(std::vector<uint32_t> keys, mrv::ApListModel::Resolver resolve) {
  filling_ap_view_ = true;
  ApView->SetRows(std::move(keys), std::move(resolve));
  filling_ap_view_ = false;
}

QString TMainForm::ApViewCaption(uint32_t section) const {
  return section < SectionList.size() ? ListText(SectionList[section]) : QString();
}

std::string TMainForm::ApViewRowName(int row) const {
  if (row < 0 || row >= ApView->RowCount() || ApView->Row(row).section >= SectionList.size())
    return {};
  const std::string_view name = SectionList[ApView->Row(row).section];
  if (ListTextRoundTrips(name)) return std::string(name);
  return FromQt(ToQt(name));
}

int TMainForm::FindApViewRow(const std::string& name) const {
  const int n = ApView->RowCount();
  for (int row = 0; row < n; ++row) {
    // A name that comes back from its text unchanged is compared as it is (the common case);
    // others as the list gives them back.
    const uint32_t pos = ApView->Row(row).section;
    if (pos >= SectionList.size()) continue;
    const std::string_view section = SectionList[pos];
    // Only an empty name has an empty text.
    if (name.empty() || section.empty()) {
      if (name.empty() && section.empty()) return row;
      continue;
    }
    if (ListTextRoundTrips(section) ? mrv::SameText(section, name)
                                    : mrv::SameText(ApViewRowName(row), name))
      return row;
  }
  return -1;
}

int TMainForm::SelectedApViewRow() const { return ApView->SelectedRow(); }

void TMainForm::SelectApViewRow(int row) {
  filling_ap_view_ = true;
  ApView->SelectRow(row);
  filling_ap_view_ = false;
}

void TMainForm::ApTreeClick() {
  QTreeWidgetItem* node = ApTree->currentItem();
  if (!node || !node->isSelected() || node->parent()) return;
  size_t r = 0;
  int child = -1;
  // A row is the place of its project among the root's children; the layout gives its section
  // and tree index (the list is filled anew whenever the layout changes).
  std::vector<uint32_t> rows;
  if (ap_tree_.Locate(TreeIndexOf(node), r, child) && child == -1) {
    // The root's projects in the list's order, from the ranks of the sections.
    const mrv::ApTreeChildren kids = ap_tree_.children[r];
    if (r == 0 && kids.size() == ap_order_.size()) {
      rows = ap_order_;  // "全て" lists every section, its c-th project being section c
    } else {
      if (ap_rank_.size() != ap_order_.size()) {
        ap_rank_.assign(ap_order_.size(), 0);
        for (size_t k = 0; k < ap_order_.size(); ++k)
          ap_rank_[ap_order_[k]] = static_cast<uint32_t>(k);
      }
      std::vector<uint32_t> by_rank(kids.size());
      for (size_t c = 0; c < kids.size(); ++c) by_rank[c] = static_cast<uint32_t>(c);
      std::sort(by_rank.begin(), by_rank.end(),
                [&](uint32_t a, uint32_t b) { return ap_rank_[kids[a]] < ap_rank_[kids[b]]; });
      rows = std::move(by_rank);
    }
  }
  FillApView(std::move(rows), [this, r](uint32_t c) {
    return mrv::ApListRow{ap_tree_.children[r][c], ap_tree_.ChildIndex(r, c)};
  });
}

void TMainForm::ApViewClick() { ShowApInfo(); }

void TMainForm::ClearApFields() {
  for (QWidget* w : std::initializer_list<QWidget*>{ProjectName, EnvSelect, WorkFolder, MakeFile,
                                                    MakeCmd, BuildCmd})
    SetTextOf(w, "");
}

void TMainForm::ShowApInfo() {
  const int row = SelectedApViewRow();
  if (row < 0) return;
  const std::string name = ApViewRowName(row);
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
  // Editing has to be switched on before the setFocus call below, because a disabled widget does
  // not take the focus.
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
  if (ApView->RowCount() == 0) {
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

  mrv::SectionNames previous = ProjectCatalogue.Names();
  std::swap(previous, SectionList);
  RankSections(previous);
  FillApView(ap_order_, [](uint32_t pos) { return mrv::ApListRow{pos, 0}; });
  // The tree as BuildApTree makes it, with only the written and the added sections placed anew
  // (the environment choices never change while the window runs).
  const bool appended_only = previous.size() <= SectionList.size() &&
                             std::equal(previous.begin(), previous.end(), SectionList.begin());
  if (appended_only && ap_tree_.root_of.size() == previous.size()) {
    mrv::UpdateApTreeLayout(ap_tree_, ProjectCatalogue, SectionList, previous.size(), name);
    MakeApTreeRoots();
  } else {
    BuildApTree();
  }
  ApTreeClick();
  if (const int row = FindApViewRow(name); row >= 0) SelectApViewRow(row);
  SetApEditMode(false);
}

void TMainForm::ApInfoCanBtnClick() {
  if (mrv::DialogService::Current().MessageBox(CpText("編集を破棄しますか？"), CpText("確認"),
                                               mrv::MsgIcon::Question,
                                               mrv::MsgButtons::OkCancel) != mrv::MsgResult::Ok)
    return;
  // The selected project's stored values go back into the fields first, because SetApEditMode then
  // shows the home folder worked out from them.
  ShowApInfo();
  SetApEditMode(false);
}

void TMainForm::DeleteApClick() {
  auto& dialogs = mrv::DialogService::Current();
  const int row = SelectedApViewRow();
  if (row < 0) {
    dialogs.ShowMessage(CpText("ＡＰが選択されていません"));
    return;
  }
  const std::string name = ApViewRowName(row);
  if (!ProjectCatalogue.SectionExists(name)) return;
  if (dialogs.MessageBox(TextOf(ProjectName) + "\r" + CpText("プロジェクトを削除しますか？"),
                         Caption(), mrv::MsgIcon::Question,
                         mrv::MsgButtons::OkCancel) != mrv::MsgResult::Ok)
    return;
  mrv::DeleteProjectEntry(ProjectCatalogue, name);  // throws: the list keeps the entry
  filling_ap_view_ = true;
  ApView->RemoveRow(row);
  ApView->SelectRow(-1);
  filling_ap_view_ = false;
  ClearApFields();
}

void TMainForm::WorkFolderBtnClick() {
  if (!FolderSelBox) return;
  // Cancelling keeps the old text. The chosen or typed path is taken over unchecked here;
  // ApInfoApplyBtnClick tests the folder before saving.
  if (FolderSelBox->exec() == QDialog::Accepted) SetTextOf(WorkFolder, FolderSelBox->FolderText());
}

void TMainForm::MakeRefBtnClick() {
  std::optional<std::string> chosen = mrv::DialogService::Current().ChooseOpenFile(
      "", CpText("メイクファイル(*.mak)|*.mak|すべてのファイル(*.*)|*.*"), GetHomeFolder(), "");
  // The folder part of the chosen path is dropped, so the field holds the bare file name.
  // Cancelling gives no value and leaves the field alone.
  if (chosen) SetTextOf(MakeFile, FileNamePart(*chosen));
}

// ---- Window events ------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  HoldMaximisedSize();
  if (shown_once_) return;
  shown_once_ = true;
  mrv::RunHandler([this] { FormShow(); });
  if (!start_up_pending_) return;
  // The rest of the start-up follows the first frame: the window's first expose paints it,
  // and the zero timer runs after that. Without an expose (a minimised start) the second
  // timer does it.
  if (QWindow* window = windowHandle()) window->installEventFilter(this);
  // Input that comes before it (a key, a click) finds the start-up done.
  start_up_input_ = new StartUpInput(this);
  QCoreApplication::instance()->installEventFilter(start_up_input_);
  QTimer::singleShot(100, this, [this] { mrv::RunHandler([this] { CompleteStartUp(); }); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  mrv::RunHandler([this] { CompleteStartUp(); });  // the close reads the settings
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
  // The window manager's own state decides who keeps the size. wm_maximised_ records that it has
  // maximised the window once, so a NotMaximised state seen before that does not trigger the
  // return to full size.
  switch (mrv::WindowManagerStateOf(this)) {
    case mrv::WindowManagerState::Maximised:
      // The window manager holds the size (a fixed size here would make it drop the state).
      wm_maximised_ = true;
      return;
    case mrv::WindowManagerState::NotMaximised:
      // Restored by the user or moved out of the state: maximised again.
      if (wm_maximised_ && !isMinimized())
        QTimer::singleShot(0, this, [this] {
          // The state is tested again because the call is queued: by the time it runs the window
          // may have been minimised, or maximised once more.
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
        // The test above compares the size with its frame against the screen, while setFixedSize
        // works on the size without the frame, so that inner size is the one to remember.
        locked_size_ = size();
        setFixedSize(locked_size_);
      } else if (size_locked_ && size() != locked_size_) {
        // Queued so that the window is not resized from within its own resize event, and compared
        // again in case the size has been put right by then.
        QTimer::singleShot(0, this, [this] {
          if (size() != locked_size_) resize(locked_size_);
        });
      }
      return;
  }
}
