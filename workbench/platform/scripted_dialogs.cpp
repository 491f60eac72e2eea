/*
 * Routes dialog requests to one current service and supplies a scripted service that records each
 * dialog and answers from queues instead of asking a user. A scripted service makes itself current
 * for its lifetime and then puts the previous one back, so nested instances must end in reverse
 * order of creation. Its dialog calls record first, then run on_show, and those that return a
 * result pick it last.
 */
#include "platform/dialog_service.h"

namespace mrv {

namespace {
// Not owned: nothing here deletes it, so a service must stay alive while it is set. Null selects
// the default service.
DialogService* g_current = nullptr;
}  // namespace

DialogService* DefaultDialogService();  // dialog_service_qt.cpp

// The default service is requested only while none is set, so a scripted run doesn't reach it
// through here.
DialogService& DialogService::Current() { return g_current ? *g_current : *DefaultDialogService(); }

void DialogService::SetCurrent(DialogService* service) { g_current = service; }

// Returns a reference to the one shared string, so an assignment through it changes the caption of
// later error reports.
std::string& ApplicationTitle() {
  static std::string title = "MorvaneW";
  return title;
}

std::string ErrorReportText(const std::string& message) {
  // Letters, digits and bytes from 0x80 up sort above '.', so "failed" becomes "failed." while
  // "Done." and "Stop!" stay as they are. Without the cast, a multibyte character's last byte
  // could be negative and get no period. The empty check must come first because back() needs a
  // character.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void ShowErrorReport(const std::string& message) {
  DialogService::Current().MessageBox(ErrorReportText(message), ApplicationTitle(), MsgIcon::Error,
                                      MsgButtons::Ok);
}

// previous_ is initialized before the body runs, so it holds the service that was current until
// now, or null.
ScriptedDialogService::ScriptedDialogService() : previous_(g_current) { SetCurrent(this); }

ScriptedDialogService::~ScriptedDialogService() { SetCurrent(previous_); }

std::vector<std::string> ScriptedDialogService::Texts() const {
  std::vector<std::string> out;
  // Keeps the order of showing and skips the file and folder choosers, whose text is a title.
  for (const auto& d : shown_)
    if (d.kind == ShownDialog::Kind::Message || d.kind == ShownDialog::Kind::Box)
      out.push_back(d.text);
  return out;
}

void ScriptedDialogService::ShowMessage(const std::string& text) {
  shown_.push_back({ShownDialog::Kind::Message, text, "", MsgIcon::None, MsgButtons::Ok});
  if (on_show) on_show(shown_.back());
}

MsgResult ScriptedDialogService::MessageBox(const std::string& text, const std::string& caption,
                                            MsgIcon icon, MsgButtons buttons) {
  shown_.push_back({ShownDialog::Kind::Box, text, caption, icon, buttons});
  // Runs before the answer is taken, so a dialog opened from the callback uses up the front answer
  // first.
  if (on_show) on_show(shown_.back());
  if (!box_answers_.empty()) {
    MsgResult r = box_answers_.front();
    box_answers_.erase(box_answers_.begin());
    return r;
  }
  // With no answer queued, both Yes/No button sets give Yes and the others give Ok.
  return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                            : MsgResult::Ok;
}

std::optional<std::string> ScriptedDialogService::ChooseOpenFile(const std::string& title,
                                                                 const std::string& filter,
                                                                 const std::string&,
                                                                 const std::string&) {
  shown_.push_back({ShownDialog::Kind::OpenFile, title, filter, MsgIcon::None, MsgButtons::Ok});
  if (on_show) on_show(shown_.back());
  // The three choosers share this queue, so answers must be in the order of the calls, whatever
  // their kind. An empty queue gives nullopt.
  if (chooser_answers_.empty()) return std::nullopt;
  auto r = chooser_answers_.front();
  chooser_answers_.erase(chooser_answers_.begin());
  return r;
}

std::optional<std::string> ScriptedDialogService::ChooseSaveFile(const std::string& title,
                                                                 const std::string& filter,
                                                                 const std::string&,
                                                                 const std::string&) {
  shown_.push_back({ShownDialog::Kind::SaveFile, title, filter, MsgIcon::None, MsgButtons::Ok});
  if (on_show) on_show(shown_.back());
  if (chooser_answers_.empty()) return std::nullopt;
  auto r = chooser_answers_.front();
  chooser_answers_.erase(chooser_answers_.begin());
  return r;
}

std::optional<std::string> ScriptedDialogService::ChooseFolder(const std::string& title,
                                                               const std::string& initial_folder) {
  // The initial folder takes the slot that the file choosers fill with their filter.
  shown_.push_back({ShownDialog::Kind::Folder, title, initial_folder, MsgIcon::None, MsgButtons::Ok});
  if (on_show) on_show(shown_.back());
  if (chooser_answers_.empty()) return std::nullopt;
  auto r = chooser_answers_.front();
  chooser_answers_.erase(chooser_answers_.begin());
  return r;
}

}  // namespace mrv
