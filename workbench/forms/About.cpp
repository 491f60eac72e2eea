#include "forms/About.h"

#include <sys/stat.h>

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <ctime>
#include <optional>

#include "core/atomic_file.h"
#include "core/path_rules.h"
#include "core/version_block.h"
#include "forms/pictures.h"
#include "platform/version_info.h"
#include "widgets/dialog_frame.h"
#include "widgets/form_fonts.h"
#include "widgets/qt_text.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(const std::string& program_path, QWidget* parent, mrv::VersionSource* versions)
    : QDialog(parent) {
  AboutBox = this;
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("バージョン情報"));
  setFont(mrv::ProportionalFont(12));
  mrv::SetFixedDialogFrame(this);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setFixedHeight(193);

  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  PageControl1->addTab(TabSheet1, QStringLiteral("一般"));
  ProgramIcon = new QLabel(TabSheet1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setPixmap(mrv::PictureIcon(mrv::Picture::Program).pixmap(57, 57));
  ProgramIcon->setFixedSize(65, 57);
  ProgramIcon->setScaledContents(true);
  auto label = [this](const char* name, const QString& caption) {
    QLabel* l = new QLabel(caption, TabSheet1);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  ProductName = label("ProductName", QStringLiteral("Velquist"));
  Label1 = label("Label1", QStringLiteral("Ver:"));
  Version = label("Version", QStringLiteral("1.xxx"));
  Copyright = label("Copyright", QStringLiteral("Copyright (C) Fenwarde"));
  Comments = label("Comments", QStringLiteral("Fenwarde"));
  auto* general = new QGridLayout(TabSheet1);
  general->addWidget(ProgramIcon, 0, 0, 4, 1, Qt::AlignTop);
  general->addWidget(ProductName, 0, 1, 1, 2);
  general->addWidget(Label1, 1, 1);
  general->addWidget(Version, 1, 2);
  general->addWidget(Copyright, 2, 1, 1, 2);
  general->addWidget(Comments, 3, 1, 1, 2);
  general->setColumnStretch(2, 1);

  auto memo = [](const char* name) {
    auto* m = new QPlainTextEdit;
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m;
  };
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(TabSheet2, QStringLiteral("詳細"));
  Memo1 = memo("Memo1");
  (new QVBoxLayout(TabSheet2))->addWidget(Memo1);
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Readme"));
  Memo2 = memo("Memo2");
  Memo2->setFont(mrv::FixedFont(12));
  (new QVBoxLayout(TabSheet3))->addWidget(Memo2);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  setFixedSize(298, 240);

  FormCreate(program_path, versions ? *versions : mrv::CompiledVersionSource());
}

TAboutBox::~TAboutBox() {
  // A box created later may have taken the pointer over; destroying this one must not clear it
  // then.
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::FormCreate(const std::string& program_path, mrv::VersionSource& versions) {
  const std::string readme =
      mrv::AddTrailingBackslash(mrv::FolderPart(program_path)) + "readme.txt";
  QStringList details;
  details << QStringLiteral("ExeName = ") + mrv::ToQt(program_path);
  std::string age;
  struct stat st;
  // When the file cannot be examined, age stays empty but its line is still added, so the version
  // lines start at index 2 either way.
  if (::stat(program_path.c_str(), &st) == 0) {
    char text[64];
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
    age = text;
  }
  details << QStringLiteral("ExeFileAge = ") + mrv::ToQt(age);

  const char* names[] = {"ProductName",      "FileVersion",     "LegalCopyright", "Comments",
                         "CompanyName",      "FileDescription", "InternalName",   "LegalTradeMarks",
                         "OriginalFileName", "ProductVersion"};
  // Runs parallel to names, entry by entry, so the two arrays must change together. A null pointer
  // means the value appears in the details only. The last pair puts ProductVersion, not
  // FileVersion, into the label Version.
  QLabel* labels[] = {ProductName, nullptr, Copyright, Comments, nullptr,
                      nullptr,     nullptr, nullptr,   nullptr,  Version};
  const std::size_t size = versions.InfoSize(program_path);
  if (size == 0) {
    details << QStringLiteral("No version information found");
  } else {
    std::string block(size, '\0');
    // A failed read adds one line and the loop below still runs on what the block holds. With the
    // zero-filled block untouched, the values come out empty and the labels keep their captions.
    if (!versions.ReadInfo(program_path, block))
      details << QStringLiteral("GetFileVersionInfo() Error!!");
    for (size_t i = 0; i < std::size(names); ++i) {
      std::optional<std::string> value =
          mrv::QueryVersionBlock(block, std::string("\\StringFileInfo\\041103A4\\") + names[i]);
      // A value that is not in the block is listed with nothing after the equals sign, so the ten
      // names appear whenever the size is not 0.
      details << QString::fromLatin1(names[i]) + QStringLiteral(" = ") +
                     (value ? mrv::ToQt(*value) : QString());
      if (value && labels[i]) labels[i]->setText(mrv::ToQt(*value));
    }
  }
  Memo1->setPlainText(details.join(QLatin1Char('\n')));

  struct stat rs;
  // A folder called readme.txt counts as not found.
  if (::stat(readme.c_str(), &rs) == 0 && S_ISREG(rs.st_mode)) {
    std::string text;
    mrv::ReadWholeFile(readme, text);
    Memo2->setPlainText(mrv::ToQt(text));
  } else {
    Memo2->setPlainText(QStringLiteral("Not found readme file"));
  }
}

std::string TAboutBox::VersionText() const { return mrv::FromQt(Version->text()); }

std::string TAboutBox::VersionTextOf(const std::string& program_path,
                                     mrv::VersionSource* versions) {
  mrv::VersionSource& source = versions ? *versions : mrv::CompiledVersionSource();
  const std::size_t size = source.InfoSize(program_path);
  if (size == 0) return "1.xxx";
  std::string block(size, '\0');
  source.ReadInfo(program_path, block);  // as the box: what could be read is used
  std::optional<std::string> value =
      mrv::QueryVersionBlock(block, "\\StringFileInfo\\041103A4\\ProductVersion");
  return value ? mrv::FromQt(mrv::ToQt(*value)) : std::string("1.xxx");
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  PageControl1->setCurrentWidget(TabSheet1);
  // Centred on the screen of the active window (the primary one when there is none).
  QScreen* screen = QGuiApplication::primaryScreen();
  // The active window can be this box itself; it is then passed over, and the primary screen is
  // used.
  if (QWidget* active = QApplication::activeWindow(); active && active != this)
    screen = active->screen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    // The frame's size counts title bar and borders too. On a free area of 1920 by 1080 at 0,0, a
    // frame of 298 by 240 goes to x = 811, y = 420.
    const QSize frame = frameGeometry().size();
    move(area.x() + (area.width() - frame.width()) / 2,
         area.y() + (area.height() - frame.height()) / 2);
  }
}
