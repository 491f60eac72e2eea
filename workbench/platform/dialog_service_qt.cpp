// The desktop implementation of the dialog service, over Qt's message box and file dialog,
// with the button texts of the original platform's Japanese edition.
#include "platform/dialog_service_qt.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "core/codepage.h"
#include "platform/dialog_service.h"

namespace mrv {

namespace {

QPointer<QWidget>& OwnerSlot() {
  static QPointer<QWidget> owner;
  return owner;
}

FolderChooser& FolderChooserSlot() {
  static FolderChooser chooser;
  return chooser;
}

QString ToQt(const std::string& bytes) {
  std::string utf8 = CodePage::Current().ToUtf8(bytes);
  QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

std::string FromQt(const QString& s) {
  QByteArray u = s.toUtf8();
  return CodePage::Current().FromUtf8(
      std::string_view(u.constData(), static_cast<size_t>(u.size())));
}

QWidget* Owner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return OwnerSlot().data();
}

struct ButtonSpec {
  QMessageBox::StandardButton button;
  const char* text;
};

// In the order the original platform shows them; the first is the default button.
std::vector<ButtonSpec> ButtonsFor(MsgButtons buttons) {
  const ButtonSpec ok{QMessageBox::Ok, "OK"}, cancel{QMessageBox::Cancel, "キャンセル"},
      yes{QMessageBox::Yes, "はい(&Y)"}, no{QMessageBox::No, "いいえ(&N)"};
  switch (buttons) {
    case MsgButtons::Ok:
      return {ok};
    case MsgButtons::OkCancel:
      return {ok, cancel};
    case MsgButtons::YesNo:
      return {yes, no};
    case MsgButtons::YesNoCancel:
      return {yes, no, cancel};
  }
  return {ok};
}

QMessageBox::Icon QtIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::None:
      return QMessageBox::NoIcon;
    case MsgIcon::Error:
      return QMessageBox::Critical;
    case MsgIcon::Warning:
      return QMessageBox::Warning;
    case MsgIcon::Information:
      return QMessageBox::Information;
    case MsgIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// Qt sizes a box by its text and leaves its caption only a little more, so the window manager
// cuts a caption longer than the text short. The caption in the title bar's bold face, with
// room for the title bar's icon and buttons, is the box's least width.
void FitCaption(QMessageBox& box) {
  constexpr int kTitleBarFittings = 130;
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarFittings;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

// The dialog's filters: Qt's name filters, shown with their descriptions as written (Qt's own
// dialog reads the patterns from the list and shows the combo's texts).
void SetFilters(QFileDialog& dialog, const std::string& filter) {
  const QStringList filters = QtNameFilters(filter);
  if (filters.isEmpty()) return;
  dialog.setNameFilters(filters);
  if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    const QStringList captions = FilterCaptions(filter);
    for (int i = 0; i < types->count() && i < captions.size(); ++i)
      types->setItemText(i, captions[i]);
  }
}

class QtDialogService : public DialogService {
 public:
  void ShowMessage(const std::string& text) override {
    MessageBox(text, ApplicationTitle(), MsgIcon::None, MsgButtons::Ok);
  }

  MsgResult MessageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                       MsgButtons buttons) override {
    QMessageBox box(Owner());
    box.setIcon(QtIcon(icon));
    box.setWindowTitle(ToQt(caption));
    box.setTextFormat(Qt::PlainText);  // a message is never markup
    box.setText(ToQt(text));
    auto choices = ButtonsFor(buttons);
    for (const auto& choice : choices) {
      QPushButton* b = box.addButton(choice.button);
      b->setText(QString::fromUtf8(choice.text));
      // No style icon on the buttons (the original's boxes have none): each box would load
      // them afresh, and the painted copies stay in Qt's pixmap cache under keys of icons that
      // no longer exist, about 4 KB a box until the cache is full.
      b->setIcon(QIcon());
    }
    box.setDefaultButton(choices.front().button);
    // Closing the box gives Cancel, or No when there is no Cancel.
    bool has_cancel = buttons == MsgButtons::OkCancel || buttons == MsgButtons::YesNoCancel;
    box.setEscapeButton(box.button(has_cancel                     ? QMessageBox::Cancel
                                   : buttons == MsgButtons::YesNo ? QMessageBox::No
                                                                  : QMessageBox::Ok));
    FitCaption(box);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    switch (clicked ? box.standardButton(clicked) : QMessageBox::NoButton) {
      case QMessageBox::Ok:
        return MsgResult::Ok;
      case QMessageBox::Yes:
        return MsgResult::Yes;
      case QMessageBox::No:
        return MsgResult::No;
      case QMessageBox::Cancel:
        return MsgResult::Cancel;
      default:
        return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
    }
  }

  std::optional<std::string> ChooseOpenFile(const std::string& title, const std::string& filter,
                                            const std::string& initial_folder,
                                            const std::string& initial_name) override {
    QFileDialog dialog(Owner(), ToQt(title), ToQt(initial_folder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    SetFilters(dialog, filter);
    if (!initial_name.empty()) dialog.selectFile(ToQt(initial_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return FromQt(dialog.selectedFiles().front());
  }

  std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& filter,
                                            const std::string& initial_folder,
                                            const std::string& initial_name) override {
    QFileDialog dialog(Owner(), ToQt(title), ToQt(initial_folder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    SetFilters(dialog, filter);
    if (!initial_name.empty()) dialog.selectFile(ToQt(initial_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return FromQt(dialog.selectedFiles().front());
  }

  std::optional<std::string> ChooseFolder(const std::string& title,
                                          const std::string& initial_folder) override {
    if (FolderChooserSlot()) return FolderChooserSlot()(title, initial_folder);
    QString chosen = QFileDialog::getExistingDirectory(Owner(), ToQt(title), ToQt(initial_folder));
    if (chosen.isEmpty()) return std::nullopt;
    return FromQt(chosen);
  }
};

}  // namespace

void SetDialogOwner(QWidget* owner) { OwnerSlot() = owner; }

void SetFolderChooser(FolderChooser chooser) { FolderChooserSlot() = std::move(chooser); }

QStringList QtNameFilters(const std::string& filter) {
  QStringList parts = ToQt(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      QString t = p.trimmed();
      patterns << (t == QLatin1String("*.*") ? QStringLiteral("*") : t);
    }
    QString list = patterns.join(QLatin1Char(' '));
    // Qt reads the patterns from the last parenthesised part; a description that already ends
    // with them is shown as it is.
    QString desc = parts[i];
    if (!desc.endsWith(QLatin1Char('(') + list + QLatin1Char(')')))
      desc += QLatin1String(" (") + list + QLatin1Char(')');
    out << desc;
  }
  return out;
}

QStringList FilterCaptions(const std::string& filter) {
  const QStringList parts = ToQt(filter).split(QLatin1Char('|'));
  const QStringList qt = QtNameFilters(filter);
  QStringList out;
  for (qsizetype i = 0; i < qt.size(); ++i) {
    const QString& desc = parts[2 * i];
    out << (desc.endsWith(QLatin1Char(')')) && desc.contains(QLatin1Char('(')) ? desc : qt[i]);
  }
  return out;
}

DialogService* DefaultDialogService() {
  static QtDialogService service;
  return &service;
}

}  // namespace mrv
