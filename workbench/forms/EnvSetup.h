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

#include "core/settings.h"

class QPlainTextEdit;
class QWidget;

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
  /// A failure of either is shown by the general error report; a failed LoadSettings skips the
  /// text. Sets the global EnvSetupForm to this dialog before anything else.
  explicit TEnvSetupForm(EnvSetupContext context, QWidget* parent = nullptr);
  ~TEnvSetupForm() override;

  /// The one AppSettings of the run; readers take values from it at each use (Settings()).
  mrv::AppSettings AppSettings;

  /// Detected defaults, then the stored values; sets the tool menu captions when the settings
  /// key exists. Throws mrv::MrvError when a value cannot be read (fields after it unchanged).
  void LoadSettings();
  /// Writes every field (creating the key) and sets the tool menu captions. A key that cannot
  /// be opened: nothing written, nothing reported. Throws mrv::MrvError on a failed write.
  void SaveSettings();

  /// The path kept from creation that the environment text is loaded from and saved to.
  const std::string& EnvDefinitionPath() const { return context_.env_definition_path; }
  /// The memo's text as code-page bytes, lines separated by CR LF, nothing after the last line.
  std::string EnvFileText() const;
  /// The memo's edited flag: set at the user's first change, never cleared afterwards.
  bool EnvFileModified() const;

  /// The memo of the page "環境変数".
  QPlainTextEdit* EnvFile = nullptr;

 private:
  void LoadEnvDefinitionText();
  void SetToolCaptions(const std::array<std::string, 3>& captions);
  mrv::SettingsKey& Key();

  EnvSetupContext context_;
  std::unique_ptr<mrv::SettingsKey> default_key_;
  bool env_edited_ = false;
};

/// The settings dialog of the run (set while it exists).
extern TEnvSetupForm* EnvSetupForm;

/// The one AppSettings: EnvSetupForm's. Before the dialog exists (and in tests that create
/// none) a process-wide instance holding the design defaults stands in.
mrv::AppSettings& Settings();
