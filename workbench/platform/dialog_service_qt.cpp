// The desktop implementation of the dialog service, over Qt's standard boxes. Replaced by a
// fuller version (window-modal ownership, Japanese button texts) as the windows grow.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

#include "core/codepage.h"
#include "platform/dialog_service.h"

namespace mrv {

namespace {

QString ToQt(const std::string& bytes) {
  std::string utf8 = CodePage::Current().ToUtf8(bytes);
  QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

std::string FromQt(const QString& s) {
  QByteArray u = s.toUtf8();
  return CodePage::Current().FromUtf8(std::string_view(u.constData(), static_cast<size_t>(u.size())));
}

QWidget* Owner() { return QApplication::activeWindow(); }

class QtDialogService : public DialogService {
 public:
  void ShowMessage(const std::string& text) override {
    QMessageBox box(QMessageBox::NoIcon, ToQt(ApplicationTitle()), ToQt(text), QMessageBox::Ok,
                    Owner());
    box.exec();
  }

  MsgResult MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                       MsgButtons buttons) override {
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
      case MsgIcon::None: break;
      case MsgIcon::Error: qicon = QMessageBox::Critical; break;
      case MsgIcon::Warning: qicon = QMessageBox::Warning; break;
      case MsgIcon::Information: qicon = QMessageBox::Information; break;
      case MsgIcon::Question: qicon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons std_buttons = QMessageBox::Ok;
    switch (buttons) {
      case MsgButtons::Ok: std_buttons = QMessageBox::Ok; break;
      case MsgButtons::OkCancel: std_buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
      case MsgButtons::YesNo: std_buttons = QMessageBox::Yes | QMessageBox::No; break;
      case MsgButtons::YesNoCancel:
        std_buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    QMessageBox box(qicon, ToQt(caption), ToQt(text), std_buttons, Owner());
    int r = box.exec();
    switch (r) {
      case QMessageBox::Ok: return MsgResult::Ok;
      case QMessageBox::Yes: return MsgResult::Yes;
      case QMessageBox::No: return MsgResult::No;
      default:
        return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
    }
  }

  std::optional<std::string> ChooseOpenFile(const std::string& title, const std::string& filter,
                                            const std::string& initial_folder,
                                            const std::string& initial_name) override {
    // "desc|pattern|desc|pattern" becomes Qt's "desc (pattern);;desc (pattern)".
    QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
      filters << parts[i] + QLatin1String(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    QString start = ToQt(initial_folder);
    if (!initial_name.empty()) start += QLatin1Char('/') + ToQt(initial_name);
    QString chosen = QFileDialog::getOpenFileName(Owner(), ToQt(title), start, filters.join(QLatin1String(";;")));
    if (chosen.isEmpty()) return std::nullopt;
    return FromQt(chosen);
  }

  std::optional<std::string> ChooseFolder(const std::string& title,
                                          const std::string& initial_folder) override {
    QString chosen = QFileDialog::getExistingDirectory(Owner(), ToQt(title), ToQt(initial_folder));
    if (chosen.isEmpty()) return std::nullopt;
    return FromQt(chosen);
  }
};

}  // namespace

DialogService* DefaultDialogService() {
  static QtDialogService service;
  return &service;
}

}  // namespace mrv
