#include "forms/EnvSetup.h"

#include <QAction>
#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/atomic_file.h"
#include "core/codepage.h"
#include "core/mrv_error.h"
#include "platform/dialog_service.h"
#include "platform/registry_settings_key.h"

TEnvSetupForm* EnvSetupForm = nullptr;

namespace {

QString FromCodePage(const std::string& bytes) {
  std::string utf8 = mrv::CodePage::Current().ToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCodePage(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  return mrv::CodePage::Current().FromUtf8(
      std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::string Utf8ToCodePage(std::string_view utf8) { return mrv::CodePage::Current().FromUtf8(utf8); }

// "%s" of a message text replaced by arg (the message is UTF-8, arg code-page bytes).
std::string FormatMessage(std::string_view utf8_message, const std::string& arg) {
  std::string message = Utf8ToCodePage(utf8_message);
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
  QFont memo_font(QStringList{QStringLiteral("IPAGothic"), QStringLiteral("monospace")});
  memo_font.setPixelSize(13);
  EnvFile->setFont(memo_font);
  EnvFile->setPlainText(QStringLiteral("EnvFile"));
  // The edited flag is sticky: an undo back to the loaded text does not clear it.
  connect(EnvFile->document(), &QTextDocument::modificationChanged, this,
          [this](bool modified) { env_edited_ = env_edited_ || modified; });
  EnvFile->document()->setModified(false);
  env_edited_ = false;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(EnvFile);

  try {
    LoadSettings();
    LoadEnvDefinitionText();
  } catch (const mrv::MrvError& e) {
    mrv::ShowErrorReport(e.what());
  }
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
      action->setText(FromCodePage(captions[static_cast<size_t>(i)]));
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
  QString text = FromCodePage(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  EnvFile->setPlainText(text);
  EnvFile->document()->setModified(false);
  env_edited_ = false;
}

std::string TEnvSetupForm::EnvFileText() const {
  QString text = EnvFile->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return ToCodePage(text);
}

bool TEnvSetupForm::EnvFileModified() const { return env_edited_; }
