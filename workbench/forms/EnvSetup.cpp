#include "forms/EnvSetup.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/atomic_file.h"
#include "core/mrv_error.h"
#include "widgets/form_fonts.h"
#include "forms/handler_guard.h"
#include "widgets/qt_text.h"
#include "platform/dialog_service.h"
#include "platform/registry_settings_key.h"
#include "platform/x11_key_names.h"

TEnvSetupForm* EnvSetupForm = nullptr;

namespace {

// "%s" of a message text (UTF-8) replaced by arg (code-page bytes).
std::string FormatMessage(std::string_view utf8_message, const std::string& arg) {
  std::string message = mrv::CpText(utf8_message);
  size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, arg);
  return message;
}

}  // namespace

mrv::AppSettings& Settings() {
  if (EnvSetupForm) return EnvSetupForm->AppSettings;
  static mrv::AppSettings before_dialog;
  return before_dialog;
}

TEnvSetupForm::TEnvSetupForm(EnvSetupContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
  EnvSetupForm = this;
  setObjectName(QStringLiteral("EnvSetupForm"));
  setWindowTitle(QString::fromUtf8("環境設定"));
  setFixedSize(457, 404);

  // The pages of the dialog are built on this later; the memo of the first page holds the
  // environment definition text from creation on.
  EnvFile = new QPlainTextEdit(this);
  EnvFile->setObjectName(QStringLiteral("EnvFile"));
  EnvFile->setLineWrapMode(QPlainTextEdit::NoWrap);
  EnvFile->setFont(mrv::FixedFont(13));
  EnvFile->setPlainText(QStringLiteral("EnvFile"));
  // The edited flag is sticky: an undo back to the loaded text does not clear it.
  connect(EnvFile->document(), &QTextDocument::modificationChanged, this,
          [this](bool modified) { env_edited_ = env_edited_ || modified; });
  EnvFile->document()->setModified(false);
  env_edited_ = false;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(EnvFile);

  // Key texts name the keys outside the fixed table by the layout from the first load on.
  if (!mrv::CurrentKeyLayoutNames()) mrv::SetKeyLayoutNames(&mrv::X11KeyLayoutNames());
  mrv::RunHandler([this] {
    LoadSettings();
    LoadEnvDefinitionText();
  });
}

TEnvSetupForm::~TEnvSetupForm() {
  if (EnvSetupForm == this) EnvSetupForm = nullptr;
}

mrv::SettingsKey& TEnvSetupForm::Key() {
  if (context_.settings_key) return *context_.settings_key;
  if (!default_key_) default_key_ = mrv::MakeRegistrySettingsKey();
  return *default_key_;
}

void TEnvSetupForm::SetToolCaptions(const std::array<std::string, 3>& captions) {
  if (!context_.main_form) return;
  static const char* const kNames[] = {"ToolExec1", "ToolExec2", "ToolExec3"};
  for (int i = 0; i < 3; ++i) {
    if (auto* action = context_.main_form->findChild<QAction*>(QLatin1String(kNames[i])))
      action->setText(mrv::ToQt(captions[static_cast<size_t>(i)]));
  }
}

void TEnvSetupForm::LoadSettings() {
  const mrv::ProgramLookup& lookup =
      context_.program_lookup ? context_.program_lookup : mrv::ProcessPathLookup();
  mrv::LoadSettings(AppSettings, Key(), mrv::DetectPrograms(lookup),
                    [this](const std::array<std::string, 3>& c) { SetToolCaptions(c); });
}

void TEnvSetupForm::SaveSettings() {
  mrv::SaveSettings(AppSettings, Key(),
                    [this](const std::array<std::string, 3>& c) { SetToolCaptions(c); });
}

void TEnvSetupForm::LoadEnvDefinitionText() {
  std::string bytes;
  if (!mrv::ReadWholeFile(context_.env_definition_path, bytes))
    throw mrv::MrvError(FormatMessage("ファイル %s は開けません", context_.env_definition_path));
  // Any line break (CR, LF, CR LF) is one line of the memo; EnvFileText writes CR LF.
  EnvFile->setPlainText(mrv::ToQt(bytes));
  EnvFile->document()->setModified(false);
  env_edited_ = false;
}

std::string TEnvSetupForm::EnvFileText() const {
  QString text = EnvFile->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return mrv::FromQt(text);
}

bool TEnvSetupForm::EnvFileModified() const { return env_edited_; }
