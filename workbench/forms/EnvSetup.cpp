/*
 * Runs a tabbed settings dialog over one AppSettings object and one environment definition text.
 * The constructor builds the pages, ties controls to setting fields by object name, then loads the
 * settings and opens the text file. From then on an edit in a bound control changes AppSettings at
 * once, so OK only has to store the values and Cancel has to reload them. The text takes a lazy
 * path: a descriptor stays open until the memo is first shown or read, and OK writes the text back
 * only if it was edited. Failures are thrown as MrvError and reported through RunHandler.
 */
#include "forms/EnvSetup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QString>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/atomic_file.h"
#include "core/codepage.h"
#include "core/mrv_error.h"
#include "forms/handler_guard.h"
#include "platform/dialog_service.h"
#include "platform/registry_settings_key.h"
#include "platform/x11_key_names.h"
#include "widgets/AssocExtGroup.h"
#include "widgets/HotKeyPage.h"
#include "widgets/dialog_frame.h"
#include "widgets/form_fonts.h"
#include "widgets/qt_text.h"

// Set first in the constructor and cleared by the destructor; Settings() switches on it.
TEnvSetupForm* EnvSetupForm = nullptr;

// Pairs of label and pattern separated by bars, kept in UTF-8; ChooseProgramInto converts the text
// to the code page at each use.
const char* const TEnvSetupForm::kProgramFilter = "全て(*.*)|*.*|EXE(*.exe)|*.exe";

namespace {

const QColor kMaroon(0x80, 0x00, 0x00);

// "%s" of a message text (UTF-8) replaced by the arguments (code-page bytes), left to right.
std::string FormatMessage(std::string_view utf8_message, std::initializer_list<std::string> args) {
  // Only the message is converted: the arguments are code-page bytes already, and converting after
  // the replacement would treat them a second time.
  std::string message = mrv::CpText(utf8_message);
  size_t from = 0;
  for (const std::string& arg : args) {
    size_t at = message.find("%s", from);
    // Surplus arguments are dropped, and a "%s" left without an argument stays in the text.
    if (at == std::string::npos) break;
    message.replace(at, 2, arg);
    // The search resumes behind the inserted text, so a "%s" inside an argument is not taken for a
    // placeholder. With the arguments "a%s" and "X", the X goes to the message's second "%s", not
    // into the file name.
    from = at + arg.size();
  }
  return message;
}

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QLabel* Note(const char* utf8, QWidget* parent) {
  auto* label = new QLabel(U(utf8), parent);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, kMaroon);
  label->setPalette(pal);
  return label;
}

QComboBox* ProgramCombo(const char* name, const QStringList& items, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setEditable(true);
  // The list only offers entries: Enter adds nothing and typing is not completed.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setCompleter(nullptr);
  // The width follows the minimum length of 8 characters instead of the longest entry; a long full
  // path in the list would otherwise widen the box beyond the fixed-size dialog.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(8);
  box->addItems(items);
  return box;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

QCheckBox* Check(const char* name, const char* caption, QWidget* parent) {
  auto* box = new QCheckBox(U(caption), parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

// Created without a parent: the page belongs to nobody until BuildPages hands it to PageControl1
// with addTab, which takes ownership.
QWidget* Page(const char* name) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(name));
  return page;
}

// Line breaks of any kind as CR LF: the form the memo gives the text back in.
std::string WithCrLf(const std::string& bytes) {
  std::string out;
  // The extra sixteenth is only a guess at the number of bare line breaks; the string still grows
  // by itself when there are more.
  out.reserve(bytes.size() + bytes.size() / 16);
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      // Skips the LF of a CR LF pair so that the pair counts as one break: "a\r\nb\rc\n" becomes
      // "a\r\nb\r\nc\r\n". The bounds test covers a CR that is the very last byte.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// The rest of an open file, from where it stands to its end; false on a read error.
bool ReadToEnd(int fd, std::string& out) {
  out.clear();
  struct stat st {};
  // The size is a hint for the allocation and nothing more. The loop reads until read() returns 0,
  // so a file that grew or reports size 0 is still taken whole.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the call before any data arrived; the read is simply repeated.
      if (errno == EINTR) continue;
      // The part read so far is dropped, so a failed read never leaves a truncated text that looks
      // complete.
      out.clear();
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

mrv::AppSettings& Settings() {
  // The result changes from the static object to the dialog's member once the dialog exists, and
  // nothing copies values between the two. A reference kept from before that moment goes on naming
  // the old object, so fetch it anew at each use.
  if (EnvSetupForm) return EnvSetupForm->AppSettings;
  static mrv::AppSettings before_dialog;
  return before_dialog;
}

// The order matters: BuildPages fills bindings_ before LoadSettings, which ends by showing the
// fields in those controls. Each load has its own RunHandler so that a failure in the first does
// not skip the second.
TEnvSetupForm::TEnvSetupForm(EnvSetupContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
  EnvSetupForm = this;
  setObjectName(QStringLiteral("EnvSetupForm"));
  setWindowTitle(U("環境設定"));
  setFont(mrv::ProportionalFont(12));
  mrv::SetFixedDialogFrame(this);
  BuildPages();
  setFixedSize(457, 404);

  // Key texts name the keys outside the fixed table by the layout from the first load on.
  if (!mrv::CurrentKeyLayoutNames()) mrv::SetKeyLayoutNames(&mrv::X11KeyLayoutNames());
  mrv::RunHandler([this] { LoadSettings(); });
  mrv::RunHandler([this] { LoadEnvDefinitionText(); });
}

TEnvSetupForm::~TEnvSetupForm() {
  // Still open only when the text was never asked for; otherwise FillEnvFile has closed it.
  if (env_fd_ >= 0) ::close(env_fd_);
  // The comparison keeps an older dialog's destruction from clearing the pointer of a newer one.
  if (EnvSetupForm == this) EnvSetupForm = nullptr;
}

void TEnvSetupForm::BuildPages() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  TabSheet1 = Page("TabSheet1");
  EnvFile = new QPlainTextEdit(TabSheet1);
  EnvFile->setObjectName(QStringLiteral("EnvFile"));
  EnvFile->setLineWrapMode(QPlainTextEdit::NoWrap);
  EnvFile->setFont(mrv::FixedFont(13));
  EnvFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  EnvFile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  EnvFile->setPlainText(QStringLiteral("EnvFile"));
  // The edited flag is sticky: an undo back to the loaded text does not clear it.
  connect(EnvFile->document(), &QTextDocument::modificationChanged, this,
          [this](bool modified) { env_edited_ = env_edited_ || modified; });
  // modificationChanged fires only when the state flips, so the document has to start as
  // unmodified for the user's first edit to be signalled.
  EnvFile->document()->setModified(false);
  env_edited_ = false;
  // The filter lets eventFilter see the memo's own Show and FocusIn events, which trigger the
  // delayed filling.
  EnvFile->installEventFilter(this);
  auto* env_layout = new QVBoxLayout(TabSheet1);
  env_layout->setContentsMargins(0, 0, 0, 0);
  env_layout->addWidget(EnvFile);

  TabSheet2 = BuildProgramPage();
  TabSheet3 = Page("TabSheet3");
  auto* spare = new QVBoxLayout(TabSheet3);
  spare->addWidget(new QLabel(U("※予備画面※"), TabSheet3), 0, Qt::AlignTop | Qt::AlignLeft);
  TabSheet4 = BuildToolPage();
  TabSheet5 = Page("TabSheet5");
  HotKeyPage = new THotKeyPage(AppSettings, context_.register_hot_keys,
                               context_.unregister_hot_keys, TabSheet5);
  auto* hot_layout = new QVBoxLayout(TabSheet5);
  hot_layout->setContentsMargins(0, 0, 0, 0);
  hot_layout->addWidget(HotKeyPage);
  TabSheet6 = BuildOtherPage();

  // This page has to stay at index 0: showEvent selects that index at each new showing.
  PageControl1->addTab(TabSheet1, U("環境変数"));
  PageControl1->addTab(TabSheet2, U("プログラム"));
  PageControl1->addTab(TabSheet3, U("プログラム２"));
  PageControl1->addTab(TabSheet4, U("ツール"));
  PageControl1->addTab(TabSheet5, U("ホットキー"));
  PageControl1->addTab(TabSheet6, U("その他"));

  // The bottom strip of 41 pixels with OK and キャンセル.
  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("ButtonStrip"));
  strip->setFixedHeight(41);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), strip);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(U("キャンセル"), strip);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  // Push buttons in a QDialog are auto-default and would take over the default role, and with it
  // Enter, while focused. Switching it off here and on the browse buttons leaves that role with
  // OK.
  BitBtn2->setAutoDefault(false);
  for (QPushButton* b : {BitBtn1, BitBtn2}) b->setFixedSize(82, 25);
  auto* strip_layout = new QHBoxLayout(strip);
  strip_layout->setContentsMargins(8, 8, 8, 8);
  strip_layout->addStretch(1);
  strip_layout->addWidget(BitBtn1);
  strip_layout->addWidget(BitBtn2);
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { RunButton(QDialog::Accepted, &TEnvSetupForm::BitBtn1Click); });
  connect(BitBtn2, &QPushButton::clicked, this,
          [this] { RunButton(QDialog::Rejected, &TEnvSetupForm::BitBtn2Click); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PageControl1, 1);
  layout->addWidget(strip);

  // Comes last because it finds the controls by object name inside the finished pages, and the
  // ShowSettings call at its end also reaches the hot-key page and the seconds box.
  BindSettingControls();
}

QWidget* TEnvSetupForm::BuildProgramPage() {
  QWidget* page = Page("TabSheet2");
  // This platform's programs: the opener first (the fallback of the detection), then the
  // editors that take a line option, by full path where they are installed.
  const mrv::ProgramLookup& lookup = Lookup();
  // A program that the lookup does not find is still offered, by its bare name.
  auto found = [&lookup](std::string_view name) {
    std::string path = lookup(name);
    return mrv::ToQt(path.empty() ? std::string(name) : path);
  };
  QStringList programs{found(mrv::kDesktopOpener)};
  // Both option lists start with the plain "%s" and then take each candidate's option once;
  // several editors may share the same option text.
  QStringList viewer_opts{QStringLiteral("%s")}, editor_opts{QStringLiteral("%s")};
  for (const mrv::EditorCandidate& c : mrv::EditorCandidates()) {
    programs << found(c.program);
    QString v = mrv::ToQt(c.viewer_opt), e = mrv::ToQt(c.editor_opt);
    if (!viewer_opts.contains(v)) viewer_opts << v;
    if (!editor_opts.contains(e)) editor_opts << e;
  }

  // One row of the table below for each group box. The last three members point at the form's own
  // control pointers, so a single loop can create the widgets and store them in the right fields.
  struct Group {
    const char* title;
    const char* prog;
    QStringList prog_items;
    const char* opt;
    QStringList opt_items;
    const char* browse;
    const char* note;
    QComboBox** prog_box;
    QComboBox** opt_box;
    QPushButton** browse_button;
  };
  const Group groups[] = {
      {"ビューワ設定", "ViewerProg", programs, "ViewerOpt", viewer_opts, "BitBtn3",
       "※%s位置には、実行ログファイル名が挿入", &ViewerProg, &ViewerOpt, &BitBtn3},
      {"エディタ設定", "EditorProg", programs, "EditorOpt", editor_opts, "BitBtn7",
       "※%d位置には行番号，%s位置には編集対象ファイル名が挿入", &EditorProg, &EditorOpt, &BitBtn7},
      {"ファイラ設定", "FilerProg", QStringList{found(mrv::kDesktopOpener)}, "FilerOpt",
       QStringList{QStringLiteral("%s")}, "BitBtn4", "※%s位置には、Homeフォルダ名が挿入",
       &FilerProg, &FilerOpt, &BitBtn4},
  };
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(2);
  for (const Group& g : groups) {
    auto* box = new QGroupBox(U(g.title), page);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(2);
    *g.prog_box = ProgramCombo(g.prog, g.prog_items, box);
    *g.opt_box = ProgramCombo(g.opt, g.opt_items, box);
    *g.browse_button = new QPushButton(U("参照"), box);
    (*g.browse_button)->setObjectName(QLatin1String(g.browse));
    (*g.browse_button)->setAutoDefault(false);
    grid->addWidget(new QLabel(U("プログラム："), box), 0, 0);
    grid->addWidget(*g.prog_box, 0, 1, 1, 2);
    grid->addWidget(new QLabel(U("オプション："), box), 1, 0);
    grid->addWidget(*g.opt_box, 1, 1);
    grid->addWidget(*g.browse_button, 1, 2);
    grid->addWidget(Note(g.note, box), 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // The address of the form's pointer tells which group this is. Only the viewer group gets the
    // two check boxes, in rows 3 and 4 below its note in row 2.
    if (g.prog_box == &ViewerProg) {
      ViewerAuto =
          Check("ViewerAuto", "実行戻り値が’０’以外の時に、自動的にビューワを起動する", box);
      WorkTmpKeep = Check("WorkTmpKeep",
                          "作業フォルダに作成したテンポラリファイルを削除しない（Ｗｚ用）", box);
      grid->addWidget(ViewerAuto, 3, 0, 1, 3);
      grid->addWidget(WorkTmpKeep, 4, 0, 1, 3);
    }
    layout->addWidget(box);
  }
  layout->addStretch(1);
  // Connected after the loop, since the button pointers are null until their group has been built.
  connect(BitBtn3, &QPushButton::clicked, this,
          [this] { mrv::RunHandler([this] { BitBtn3Click(); }); });
  connect(BitBtn7, &QPushButton::clicked, this,
          [this] { mrv::RunHandler([this] { BitBtn7Click(); }); });
  connect(BitBtn4, &QPushButton::clicked, this,
          [this] { mrv::RunHandler([this] { BitBtn4Click(); }); });
  return page;
}

QWidget* TEnvSetupForm::BuildToolPage() {
  QWidget* page = Page("TabSheet4");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(2);
  struct Slot {
    const char* title;
    const char* names[3];
    QLineEdit** edits[3];
  };
  // The names are more than labels for lookup: BindSettingControls matches them with the setting
  // field names, so renaming one here leaves that field without a control.
  const Slot tool_slots[] = {
      {"ツール１", {"Tool1Title", "Tool1Prog", "Tool1Opt"}, {&Tool1Title, &Tool1Prog, &Tool1Opt}},
      {"ツール２", {"Tool2Title", "Tool2Prog", "Tool2Opt"}, {&Tool2Title, &Tool2Prog, &Tool2Opt}},
      {"ツール３", {"Tool3Title", "Tool3Prog", "Tool3Opt"}, {&Tool3Title, &Tool3Prog, &Tool3Opt}},
  };
  const char* const labels[] = {"名称：", "プログラム：", "オプション："};
  for (const Slot& s : tool_slots) {
    auto* box = new QGroupBox(U(s.title), page);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(2);
    // The row indexes the names, edits and labels alike: row 1 of the second slot creates
    // Tool2Prog beside the label "プログラム：".
    for (int row = 0; row < 3; ++row) {
      *s.edits[row] = Edit(s.names[row], box);
      grid->addWidget(new QLabel(U(labels[row]), box), row, 0);
      grid->addWidget(*s.edits[row], row, 1);
    }
    (*s.edits[2])->setToolTip(U("オプションの%s位置には、作業フォルダ名が挿入"));
    grid->setColumnStretch(1, 1);
    layout->addWidget(box);
  }
  layout->addWidget(new QLabel(U("※オプションの%s位置には、Homeフォルダ名が挿入"), page));
  layout->addStretch(1);
  return page;
}

QWidget* TEnvSetupForm::BuildOtherPage() {
  QWidget* page = Page("TabSheet6");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 6, 8, 6);
  ExecWindowDisp = Check("ExecWindowDisp", "コマンド実行中のDOSウィンドウを表示する。", page);
  ExecFinBeep = Check("ExecFinBeep", "コマンド実行完了時に、音を鳴らす。", page);
  SaveLastApSel = Check("SaveLastApSel", "終了時のプロジェクト選択位置を記憶する。", page);
  NyacusUseCheck = Check("NyacusUseCheck", "コンソールシェルに NYACUS を使用する。", page);
  for (QCheckBox* box : {ExecWindowDisp, ExecFinBeep, SaveLastApSel, NyacusUseCheck})
    layout->addWidget(box);
  // The notice when a long command ends while the user works in another window.
  ExecFinNotify = Check("ExecFinNotify",
                        "実行完了時に、ウィンドウが非アクティブならデスクトップに通知する。", page);
  layout->addWidget(ExecFinNotify);
  auto* notify_row = new QHBoxLayout;
  notify_row->setContentsMargins(20, 0, 0, 0);
  auto* notify_label = new QLabel(U("通知する実行時間："), page);
  ExecFinNotifySec = new QSpinBox(page);
  ExecFinNotifySec->setObjectName(QStringLiteral("ExecFinNotifySec"));
  ExecFinNotifySec->setSuffix(U(" 秒以上"));
  notify_label->setBuddy(ExecFinNotifySec);
  notify_row->addWidget(notify_label);
  notify_row->addWidget(ExecFinNotifySec);
  notify_row->addStretch(1);
  layout->addLayout(notify_row);
  // Works for clicks only in effect: ShowSettings blocks the check box's signals and therefore
  // sets the enabled state itself.
  connect(ExecFinNotify, &QCheckBox::toggled, ExecFinNotifySec, &QSpinBox::setEnabled);
  AssocExtGroup = new TAssocExtGroup(context_.file_association, context_.program_path, page);
  layout->addWidget(AssocExtGroup);
  layout->addStretch(1);
  return page;
}

// Every control named after a field edits that field at once. The hot-key page binds its own
// controls, so only the fields with a control on the other pages are bound here.
void TEnvSetupForm::BindSettingControls() {
  // The bindings and the lambdas keep the addresses of the table's entries, so the table has to
  // stay in place for as long as the dialog lives.
  for (const mrv::SettingField& field : mrv::AllSettingFields()) {
    const QString name =
        QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size()));
    QWidget* control = nullptr;
    for (QWidget* page : {TabSheet2, TabSheet4, TabSheet6}) {
      if ((control = page->findChild<QWidget*>(name))) break;
    }
    // No control on these three pages, as with the hot-key fields: the field is left alone.
    if (!control) continue;
    const mrv::SettingField* f = &field;
    if (field.kind == mrv::SettingKind::Text) {
      if (auto* box = qobject_cast<QComboBox*>(control)) {
        // This signal covers typing, a choice from the list and the text that ChooseProgramInto
        // sets, so all three reach the field the same way.
        connect(box, &QComboBox::editTextChanged, this,
                [this, f](const QString& text) { AppSettings.*(f->text) = mrv::FromQt(text); });
      } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textChanged, this,
                [this, f](const QString& text) { AppSettings.*(f->text) = mrv::FromQt(text); });
      } else {
        continue;
      }
    } else if (field.kind == mrv::SettingKind::Flag) {
      auto* box = qobject_cast<QCheckBox*>(control);
      // A control of the wrong class for the field's kind is passed over without a report, and the
      // field then keeps its value whatever the user does in that control.
      if (!box) continue;
      connect(box, &QCheckBox::toggled, this, [this, f](bool on) { AppSettings.*(f->flag) = on; });
    } else if (field.kind == mrv::SettingKind::Integer) {
      auto* box = qobject_cast<QSpinBox*>(control);
      if (!box) continue;
      // Set before connecting: a range that excludes the box's current value makes the box change
      // it, and with the connection in place that would overwrite the field.
      box->setRange(field.integer_min, field.integer_max);
      connect(box, &QSpinBox::valueChanged, this,
              [this, f](int value) { AppSettings.*(f->integer) = value; });
    } else {
      continue;
    }
    // Reached only after the control's class was checked against the field's kind; the
    // static_casts in ShowSettings rely on that.
    bindings_.push_back({f, control});
  }
  // Shows the initial values of AppSettings until the constructor's LoadSettings replaces them.
  ShowSettings();
}

// The controls show the fields; nothing is written back, so a stored text that the code page
// cannot show changes only when the user edits it.
void TEnvSetupForm::ShowSettings() {
  for (const Binding& b : bindings_) {
    // Blocks the signals of this one control until the end of the loop pass, which keeps the
    // lambdas of BindSettingControls from storing the shown value back.
    QSignalBlocker block(b.control);
    if (b.field->kind == mrv::SettingKind::Flag) {
      static_cast<QCheckBox*>(b.control)->setChecked(AppSettings.*(b.field->flag));
    } else if (b.field->kind == mrv::SettingKind::Integer) {
      // The box limits the value to its range. A stored number outside it is shown as the nearest
      // limit while the field keeps the original until the user changes the box.
      static_cast<QSpinBox*>(b.control)->setValue(AppSettings.*(b.field->integer));
    } else if (auto* box = qobject_cast<QComboBox*>(b.control)) {
      box->setEditText(mrv::ToQt(AppSettings.*(b.field->text)));
    } else {
      static_cast<QLineEdit*>(b.control)->setText(mrv::ToQt(AppSettings.*(b.field->text)));
    }
  }
  if (HotKeyPage) HotKeyPage->SettingsLoaded();
  // With the signals blocked above, the toggled connection did not run, so the enabled state is
  // brought into line here.
  if (ExecFinNotifySec) ExecFinNotifySec->setEnabled(AppSettings.ExecFinNotify);
}

mrv::SettingsKey& TEnvSetupForm::Key() {
  // An injected key wins and stays owned by the caller; otherwise the registry key is made at the
  // first need and kept by the form for later loads and saves.
  if (context_.settings_key) return *context_.settings_key;
  if (!default_key_) default_key_ = mrv::MakeRegistrySettingsKey();
  return *default_key_;
}

const mrv::ProgramLookup& TEnvSetupForm::Lookup() const {
  // Built once for the process and kept, because the method returns a reference. In this const
  // method both branches below are const objects of one type, so no temporary copy arises.
  static const mrv::ProgramLookup process_path = mrv::ProcessPathLookup();
  return context_.program_lookup ? context_.program_lookup : process_path;
}

void TEnvSetupForm::SetToolCaptions(const std::array<std::string, 3>& captions) {
  if (!context_.main_form) return;
  static const char* const kNames[] = {"ToolExec1", "ToolExec2", "ToolExec3"};
  for (int i = 0; i < 3; ++i) {
    // An action that the main window does not have is skipped, and the other captions are still
    // set.
    if (auto* action = context_.main_form->findChild<QAction*>(QLatin1String(kNames[i])))
      action->setText(mrv::ToQt(captions[static_cast<size_t>(i)]));
  }
}

void TEnvSetupForm::LoadSettings() {
  // Its destructor runs when LoadSettings returns and also when it throws, so the controls match
  // the fields even after a load that stopped halfway.
  struct ShowAfter {
    TEnvSetupForm* form;
    ~ShowAfter() { form->ShowSettings(); }
  } show_after{this};
  // The programs are detected anew at each load, also at the one that Cancel makes, so the
  // defaults follow what is installed at that time.
  mrv::LoadSettings(AppSettings, Key(), mrv::DetectPrograms(Lookup()),
                    [this](const std::array<std::string, 3>& c) { SetToolCaptions(c); });
}

void TEnvSetupForm::SaveSettings() {
  mrv::SaveSettings(AppSettings, Key(),
                    [this](const std::array<std::string, 3>& c) { SetToolCaptions(c); });
}

void TEnvSetupForm::LoadEnvDefinitionText() {
  const std::string& path = context_.env_definition_path;
  // Without O_NONBLOCK a named pipe with no writer would hold the start-up here for good.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  // Opening a directory for reading succeeds, hence the check of the file type. O_NONBLOCK served
  // only the open and is cleared again here; with it, a later read could fail with EAGAIN, which
  // ReadToEnd takes for an error.
  if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    // The open itself may have succeeded before one of the later checks failed.
    if (fd >= 0) ::close(fd);
    throw mrv::MrvError(FormatMessage("ファイル %s は開けません", {path}));
  }
  // Only a file that has passed the checks replaces a descriptor still waiting to be read.
  if (env_fd_ >= 0) ::close(env_fd_);
  env_fd_ = fd;
}

void TEnvSetupForm::FillEnvFile() const {
  // Nothing is waiting, or a filling is under way. This makes the method cheap enough to call from
  // each accessor and event.
  if (env_fd_ < 0 || env_filling_) return;
  const int fd = env_fd_;
  // Taken out of the member before any work, so the file is tried once, also after a read error.
  // It also ends the recursion: the EnvFileText call below comes back into this method and returns
  // at its first line.
  env_fd_ = -1;
  std::string bytes;
  const bool read = ReadToEnd(fd, bytes);
  ::close(fd);
  if (!read) {
    const std::string& path = context_.env_definition_path;
    // Thrown inside RunHandler so that it is reported here and does not escape into the event
    // handlers and const accessors that call this method.
    mrv::RunHandler(
        [&path] { throw mrv::MrvError(FormatMessage("ファイル %s は開けません", {path})); });
    return;
  }
  // Any line break (CR, LF, CR LF) is one line of the memo; EnvFileText writes CR LF.
  env_filling_ = true;
  EnvFile->setPlainText(mrv::ToQt(bytes));
  // Putting the file's text in is no edit by the user: the document is marked clean again, and
  // env_edited_ is cleared after it in case the replacement had set it.
  EnvFile->document()->setModified(false);
  env_filling_ = false;
  env_edited_ = false;
  env_round_trips_ = EnvFileText() == WithCrLf(bytes);
}

bool TEnvSetupForm::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: the base class decides the return value, so the memo still gets
  // its Show and FocusIn.
  if (watched == EnvFile && (event->type() == QEvent::Show || event->type() == QEvent::FocusIn))
    FillEnvFile();
  return QDialog::eventFilter(watched, event);
}

void TEnvSetupForm::SaveEnvDefinitionText() {
  const std::string& path = context_.env_definition_path;
  // Bytes that the code page cannot show came into the memo as stand-ins: writing the text
  // back would replace them in every line, so the file is kept as it is.
  if (!env_round_trips_) {
    throw mrv::MrvError(
        FormatMessage("ファイル %s には文字コード %s で表せない文字があるため、保存しません"
                      "（MORVANE_CODEPAGE で文字コードを指定してください）",
                      {path, mrv::CodePage::Current().name()}));
  }
  // A file the user made read-only is not replaced behind their back, as an editor does not.
  struct stat st;
  // A file that does not exist makes stat fail and counts as writable, so it can be created. The
  // mode bits are tested besides access() because access() grants root the write: 0444 & 0222 is 0
  // and is refused for everyone, while 0644 & 0222 is 0200 and leaves the answer to access().
  const bool read_only = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                         ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0);
  if (read_only || !mrv::WriteFileAtomic(path, EnvFileText()))
    throw mrv::MrvError(FormatMessage("ファイル %s を作成できません", {path}));
  mrv::DialogService::Current().ShowMessage(
      mrv::CpText("変更した内容は、次回の起動より有効となります"));
}

std::string TEnvSetupForm::EnvFileText() const {
  // Without this, a caller that comes before the first showing would get the design line instead
  // of the file's text.
  FillEnvFile();
  // The line feeds become CR LF in the bytes, in one pass: QString's replace moves the tail
  // of the text once per few thousand lines, seconds for a file of some megabytes.
  const std::string lines = mrv::FromQt(EnvFile->toPlainText());
  std::string out;
  // The exact final size, one more byte for each line feed: "A=1\nB=2" has 7 bytes and becomes 8.
  out.reserve(lines.size() + static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')));
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool TEnvSetupForm::EnvFileModified() const {
  // The filling resets the flag, so it has to happen before the flag is read. A memo nobody has
  // touched then answers false, and OK leaves the file alone.
  FillEnvFile();
  return env_edited_;
}

// The pressed button sets the dialog's result before its handler runs; the handler clears it
// to keep the dialog open. An error ends the handler, not the button's result.
void TEnvSetupForm::RunButton(int result, void (TEnvSetupForm::*handler)()) {
  modal_result_ = result;
  mrv::RunHandler([this, handler] { (this->*handler)(); });
  // kNoResult is -1, distinct from Rejected (0) and Accepted (1). Declining the question leaves -1
  // and the dialog stays; an exception from SaveSettings leaves Accepted and the dialog closes
  // after the report.
  if (modal_result_ != kNoResult) done(modal_result_);
}

void TEnvSetupForm::BitBtn1Click() {
  if (mrv::DialogService::Current().MessageBox(mrv::CpText("環境を保存しますか？"),
                                               mrv::CpText("確認"), mrv::MsgIcon::Question,
                                               mrv::MsgButtons::OkCancel) != mrv::MsgResult::Ok) {
    modal_result_ = kNoResult;
    return;
  }
  // If this throws, the environment text is not written either, since the handler ends here.
  SaveSettings();
  if (!EnvFileModified()) return;
  try {
    SaveEnvDefinitionText();
  } catch (...) {
    // The text was not written: the dialog stays open with it after the report, so that the
    // user can copy it, or mend the cause and press OK again.
    modal_result_ = kNoResult;
    // Passed on so that the RunHandler call in RunButton reports it; the result was cleared
    // beforehand, so the dialog does not close.
    throw;
  }
}

void TEnvSetupForm::BitBtn2Click() {
  if (mrv::DialogService::Current().MessageBox(mrv::CpText("編集した内容は破棄されます"),
                                               mrv::CpText("確認"), mrv::MsgIcon::Question,
                                               mrv::MsgButtons::OkCancel) != mrv::MsgResult::Ok) {
    modal_result_ = kNoResult;
    return;
  }
  // The controls have already written their edits into AppSettings, so closing alone would keep
  // them in force; reading the stored values again is what discards them.
  LoadSettings();
}

void TEnvSetupForm::ChooseProgramInto(QComboBox* program_box) {
  // The chooser opens in the folder of the program the box names, when it names one by path.
  std::filesystem::path current(mrv::FromQt(program_box->currentText()));
  // "/usr/bin/vi" gives the folder "/usr/bin"; a bare name such as "vi" is not absolute and gives
  // an empty folder.
  std::string folder = current.is_absolute() ? current.parent_path().string() : std::string();
  std::optional<std::string> chosen = mrv::DialogService::Current().ChooseOpenFile(
      mrv::CpText("開く"), mrv::CpText(kProgramFilter), folder, "");
  if (!chosen) return;
  // Signals are not blocked here, so the binding's editTextChanged handler stores the path in
  // AppSettings as if it had been typed.
  program_box->setEditText(mrv::ToQt(*chosen));
}

void TEnvSetupForm::BitBtn3Click() { ChooseProgramInto(ViewerProg); }
void TEnvSetupForm::BitBtn7Click() { ChooseProgramInto(EditorProg); }
void TEnvSetupForm::BitBtn4Click() { ChooseProgramInto(FilerProg); }

void TEnvSetupForm::showEvent(QShowEvent* event) {
  // Has an effect at the first showing only; afterwards no descriptor is waiting and the call
  // returns at once.
  FillEnvFile();
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // a window restored from an icon is not a new showing
  // Kept above the main window, also when a hot key brings that to the front.
  if (context_.main_form && windowHandle())
    windowHandle()->setTransientParent(context_.main_form->window()->windowHandle());
  PageControl1->setCurrentIndex(0);
  // Asked for at each new showing, and inside RunHandler so that an error is reported instead of
  // leaving the event handler.
  mrv::RunHandler([this] { AssocExtGroup->ShowAssocStatus(); });
}

void TEnvSetupForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // The click takes the full Cancel path with its question and reload. Passed on to QDialog, the
    // key would call reject() and close the dialog with the edits still in AppSettings.
    BitBtn2->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
