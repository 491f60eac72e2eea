#pragma once
// Every modal interaction of the workbench goes through one DialogService, so tests can answer
// boxes and record what was shown without a person. Texts are code-page bytes; a CR in a text
// is a line break.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mrv {

enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

/// Abstract so it can be replaced by the scripted fake in tests.
class DialogService {
 public:
  virtual ~DialogService() = default;

  /// A plain notice with an OK button; blocks until closed.
  virtual void ShowMessage(const std::string& text) = 0;
  /// A message box with caption, icon and buttons; returns the button pressed (closing the
  /// box without a button gives Cancel, or No where there is no Cancel).
  virtual MsgResult MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                               MsgButtons buttons) = 0;
  /// A file chooser for opening. filter is "description|pattern|description|pattern..."; the
  /// result is the chosen path, or nothing when cancelled.
  virtual std::optional<std::string> ChooseOpenFile(const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& initial_folder,
                                                    const std::string& initial_name) = 0;
  /// A file chooser for saving, with the same filter form; an existing file is confirmed
  /// before it is chosen. The result is the chosen path, or nothing when cancelled.
  virtual std::optional<std::string> ChooseSaveFile(const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& initial_folder,
                                                    const std::string& initial_name) = 0;
  /// A folder chooser; the result is the chosen folder, or nothing when cancelled.
  virtual std::optional<std::string> ChooseFolder(const std::string& title,
                                                  const std::string& initial_folder) = 0;

  /// The service in use (the Qt implementation unless a test installed another).
  static DialogService& Current();
  /// Installs a service (not owned); nullptr restores the default.
  static void SetCurrent(DialogService* service);
};

/// The application's current title ("MorvaneW", later "name - MorvaneW"): the caption of the
/// general error report. Code-page bytes.
std::string& ApplicationTitle();

/// The general error report: an error box captioned with ApplicationTitle(), OK only, whose
/// text is message with a full stop appended when the last character's code is above that
/// of ".".
void ShowErrorReport(const std::string& message);

/// The text that ShowErrorReport shows for message (exposed for tests).
std::string ErrorReportText(const std::string& message);

/// One box as the scripted service saw it.
struct ShownDialog {
  enum class Kind { Message, Box, OpenFile, Folder, SaveFile } kind;
  std::string text;     ///< message text, or the chooser's title
  std::string caption;  ///< box caption; for choosers the filter or initial folder
  MsgIcon icon = MsgIcon::None;
  MsgButtons buttons = MsgButtons::Ok;
};

/// A DialogService for tests: records every box and answers from a queue of scripted answers
/// (default: Ok/Yes for boxes, nothing for choosers). Installs itself while alive.
class ScriptedDialogService : public DialogService {
 public:
  ScriptedDialogService();
  ~ScriptedDialogService() override;

  /// Queues the answer for the next message box.
  void AnswerBox(MsgResult result) { box_answers_.push_back(result); }
  /// Queues the answer for the next file or folder chooser (nullopt = cancel).
  void AnswerChooser(std::optional<std::string> path) { chooser_answers_.push_back(path); }
  /// Called whenever a box is shown, before it is answered (lets a test act during the box).
  std::function<void(const ShownDialog&)> on_show;

  const std::vector<ShownDialog>& shown() const { return shown_; }
  /// Texts of every ShowMessage and MessageBox, in order.
  std::vector<std::string> Texts() const;
  void Clear() { shown_.clear(); }

  void ShowMessage(const std::string& text) override;
  MsgResult MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                       MsgButtons buttons) override;
  std::optional<std::string> ChooseOpenFile(const std::string& title, const std::string& filter,
                                            const std::string& initial_folder,
                                            const std::string& initial_name) override;
  std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& filter,
                                            const std::string& initial_folder,
                                            const std::string& initial_name) override;
  std::optional<std::string> ChooseFolder(const std::string& title,
                                          const std::string& initial_folder) override;

 private:
  std::vector<ShownDialog> shown_;
  std::vector<MsgResult> box_answers_;
  std::vector<std::optional<std::string>> chooser_answers_;
  DialogService* previous_;
};

}  // namespace mrv
