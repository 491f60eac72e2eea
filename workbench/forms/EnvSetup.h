#pragma once
// The settings dialog TEnvSetupForm ("環境設定"). It owns the one AppSettings of the run, which
// every reader takes its values from at each use, and the environment definition text that
// its first page edits. Created once at start-up, right after the main window, and kept to
// the end of the process.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TAssocExtGroup;
class THotKeyPage;

namespace mrv {
class FileAssociation;  // platform/file_association.h
}  // namespace mrv

/// What the start-up hands to the settings dialog; the outside world is injected so tests
/// never touch the user's configuration.
struct EnvSetupContext {
  /// The main window: holds the tool menu actions, found by object name "ToolExec1" to
  /// "ToolExec3", whose captions the settings set. May be null.
  QWidget* main_form = nullptr;
  /// EnvDefinitionPath of the main window: the program path with ".env".
  std::string env_definition_path;
  /// The settings key; null: the key of the user's registry store.
  mrv::SettingsKey* settings_key = nullptr;
  /// Finds the programs for the detected defaults; empty: along the process's PATH.
  mrv::ProgramLookup program_lookup;
  /// Full path of the running workbench program (the association's command names it).
  std::string program_path;
  /// The main window's RegisterHotKeys and UnregisterHotKeys; empty: nothing to call.
  std::function<void()> register_hot_keys;
  std::function<void()> unregister_hot_keys;
  /// The association service; null: the desktop's (per user, XDG folders).
  mrv::FileAssociation* file_association = nullptr;
};

class TEnvSetupForm : public QDialog {
  Q_OBJECT

 public:
  /// Creation as at start-up (FormCreate): LoadSettings, then the environment definition text.
  /// A failure of either is shown by the general error report; the text is loaded even when
  /// LoadSettings fails, so the memo never stands for a file it has not read. Sets the global
  /// EnvSetupForm to this dialog before anything else. The file is opened here and kept open;
  /// its text goes into the memo when the dialog or the memo is first shown, or first read
  /// through EnvFileText, EnvFileModified or a save, so that a file of any size costs nothing
  /// until the user looks at it. A file replaced meanwhile (as editors and OK write) is still
  /// read as it was at creation.
  explicit TEnvSetupForm(EnvSetupContext context, QWidget* parent = nullptr);
  ~TEnvSetupForm() override;

  /// The one AppSettings of the run; readers take values from it at each use (Settings()).
  mrv::AppSettings AppSettings;

  /// Detected defaults, then the stored values; sets the tool menu captions when the settings
  /// key exists. The controls show the fields afterwards, also when it fails. Throws
  /// mrv::MrvError when a value cannot be read (fields after it unchanged).
  void LoadSettings();
  /// Writes every field (creating the key) and sets the tool menu captions. A key that cannot
  /// be opened: nothing written, nothing reported. Throws mrv::MrvError on a failed write.
  void SaveSettings();

  /// OK: asks "環境を保存しますか？"; on OK saves the settings and, when the memo was edited,
  /// the environment text, then the dialog closes with Accepted (also after an error, which
  /// the general error report shows). Cancel in the question keeps the dialog open.
  void BitBtn1Click();
  /// キャンセル: asks "編集した内容は破棄されます"; on OK reloads the settings (the memo keeps
  /// its text and edited flag) and the dialog closes with Rejected.
  void BitBtn2Click();
  /// The three "参照" buttons: a chosen file's full path goes into the program box only.
  void BitBtn3Click();
  void BitBtn7Click();
  void BitBtn4Click();

  /// The path kept from creation that the environment text is loaded from and saved to.
  const std::string& EnvDefinitionPath() const { return context_.env_definition_path; }
  /// The memo's text as code-page bytes, lines separated by CR LF, nothing after the last line.
  std::string EnvFileText() const;
  /// The memo's edited flag: set at the user's first change, never cleared afterwards.
  bool EnvFileModified() const;
  /// True while the file's text waits to go into the memo (opened, not yet read).
  bool EnvFilePending() const { return env_fd_ >= 0; }

  /// The filter of the three "参照" choosers (all files first: programs here have no suffix).
  static const char* const kProgramFilter;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  ///< "環境変数"
  QWidget* TabSheet2 = nullptr;  ///< "プログラム"
  QWidget* TabSheet3 = nullptr;  ///< "プログラム２"
  QWidget* TabSheet4 = nullptr;  ///< "ツール"
  QWidget* TabSheet5 = nullptr;  ///< "ホットキー"
  QWidget* TabSheet6 = nullptr;  ///< "その他"

  QPlainTextEdit* EnvFile = nullptr;

  QComboBox* ViewerProg = nullptr;
  QComboBox* ViewerOpt = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QCheckBox* ViewerAuto = nullptr;
  QCheckBox* WorkTmpKeep = nullptr;
  QComboBox* EditorProg = nullptr;
  QComboBox* EditorOpt = nullptr;
  QPushButton* BitBtn7 = nullptr;
  QComboBox* FilerProg = nullptr;
  QComboBox* FilerOpt = nullptr;
  QPushButton* BitBtn4 = nullptr;

  QLineEdit* Tool1Title = nullptr;
  QLineEdit* Tool1Prog = nullptr;
  QLineEdit* Tool1Opt = nullptr;
  QLineEdit* Tool2Title = nullptr;
  QLineEdit* Tool2Prog = nullptr;
  QLineEdit* Tool2Opt = nullptr;
  QLineEdit* Tool3Title = nullptr;
  QLineEdit* Tool3Prog = nullptr;
  QLineEdit* Tool3Opt = nullptr;

  THotKeyPage* HotKeyPage = nullptr;

  QCheckBox* ExecWindowDisp = nullptr;
  QCheckBox* ExecFinBeep = nullptr;
  QCheckBox* SaveLastApSel = nullptr;
  QCheckBox* NyacusUseCheck = nullptr;
  QCheckBox* ExecFinNotify = nullptr;    ///< the desktop notice when a long command ends
  QSpinBox* ExecFinNotifySec = nullptr;  ///< its threshold in seconds, enabled with it
  TAssocExtGroup* AssocExtGroup = nullptr;

  QPushButton* BitBtn1 = nullptr;  ///< OK (default button)
  QPushButton* BitBtn2 = nullptr;  ///< キャンセル (Esc)

 protected:
  /// FormShow: every showing starts on "環境変数" and refreshes the association status.
  void showEvent(QShowEvent* event) override;
  /// Esc is the Cancel button with its question; the close box (reject) runs no handler.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Binding {
    const mrv::SettingField* field;
    QWidget* control;
  };

  void BuildPages();
  QWidget* BuildProgramPage();
  QWidget* BuildToolPage();
  QWidget* BuildOtherPage();
  void BindSettingControls();
  void ShowSettings();
  void ChooseProgramInto(QComboBox* program_box);
  void RunButton(int result, void (TEnvSetupForm::*handler)());
  bool eventFilter(QObject* watched, QEvent* event) override;
  void LoadEnvDefinitionText();
  /// Puts the opened file's text into the memo, once; a read error is reported and leaves the
  /// design line. Called from the accessors too, hence const.
  void FillEnvFile() const;
  void SaveEnvDefinitionText();
  void SetToolCaptions(const std::array<std::string, 3>& captions);
  mrv::SettingsKey& Key();
  const mrv::ProgramLookup& Lookup() const;

  EnvSetupContext context_;
  std::unique_ptr<mrv::SettingsKey> default_key_;
  std::vector<Binding> bindings_;
  mutable bool env_edited_ = false;
  /// The loaded environment bytes come back unchanged from the memo (CR LF line breaks aside).
  mutable bool env_round_trips_ = true;
  /// The environment file opened at creation whose text is not yet in the memo; -1: none.
  mutable int env_fd_ = -1;
  mutable bool env_filling_ = false;
  /// The result the pressed button set; a handler clears it to keep the dialog open.
  static constexpr int kNoResult = -1;
  int modal_result_ = kNoResult;
};

/// The settings dialog of the run (set while it exists).
extern TEnvSetupForm* EnvSetupForm;

/// The one AppSettings: EnvSetupForm's. Before the dialog exists (and in tests that create
/// none) a process-wide instance holding the design defaults stands in.
mrv::AppSettings& Settings();
