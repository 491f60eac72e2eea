/*
 * Builds a modal dialog of fixed size that shows folders as a tree and copies the path of the
 * current one into an editable box. Left clicks, right clicks and keyboard moves in the tree meet
 * in ShellTreeView1Click, which does the copying; SelectFolder moves the selection without it, so
 * the box keeps its text. The caller runs the dialog and then reads FolderText, which returns what
 * the box holds, copied or typed.
 */
#include "forms/FolderSel.h"

#include <QApplication>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "widgets/form_fonts.h"
#include "widgets/qt_text.h"

TFolderSelBox* FolderSelBox = nullptr;

QIcon FolderIcons::icon(const QFileInfo& info) const {
  if (!info.isDir()) return QFileIconProvider::icon(info);
  QStyle* style = QApplication::style();
  const QString path = info.absoluteFilePath();
  // The root and the home folder are tested before the general case because both are folders too:
  // with a home of /home/u, that path gets the home icon and /home/u/src the plain one. The second
  // argument of fromTheme is used when the icon theme lacks the name.
  if (path == QStringLiteral("/"))
    return QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                            style->standardIcon(QStyle::SP_DriveHDIcon));
  if (path == QDir::homePath())
    return QIcon::fromTheme(QStringLiteral("user-home"),
                            style->standardIcon(QStyle::SP_DirHomeIcon));
  return QIcon::fromTheme(QStringLiteral("folder"), style->standardIcon(QStyle::SP_DirIcon));
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
  // The position is compared before and after the base class handles the key, so a key that moves
  // nothing does not overwrite typed text. The callback is tested because it is empty until
  // someone sets it.
  const QModelIndex before = currentIndex();
  QTreeView::keyPressEvent(event);
  if (currentIndex() != before && on_key_move) on_key_move();
}

TFolderSelBox::TFolderSelBox(QWidget* parent) : QDialog(parent) {
  FolderSelBox = this;
  setObjectName(QStringLiteral("FolderSelBox"));
  setWindowTitle(QStringLiteral("FolderSelBox"));
  setFont(mrv::ProportionalFont(12));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  model_ = new QFileSystemModel(this);
  // The tree shows what the file system held when a folder was first opened (no watching).
  model_->setOption(QFileSystemModel::DontWatchForChanges);
  model_->setIconProvider(&icons_);
  model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(true);
  model_->setRootPath(QStringLiteral("/"));

  auto* tree = new FolderTree(this);
  // A folder reached with the keyboard fills the name as a click does.
  tree->on_key_move = [this] { ShellTreeView1Click(); };
  ShellTreeView1 = tree;
  ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
  ShellTreeView1->setModel(model_);
  ShellTreeView1->setHeaderHidden(true);
  // Column 0 is the folder name; the model's size, type and date columns are hidden.
  for (int c = 1; c < model_->columnCount(); ++c) ShellTreeView1->hideColumn(c);
  ShellTreeView1->setIndentation(19);
  // No button at the top level: the root stands open from the start.
  ShellTreeView1->setRootIsDecorated(false);
  ShellTreeView1->expand(model_->index(QStringLiteral("/")));
  ShellTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A right click selects as well.
  ShellTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ShellTreeView1, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
    QModelIndex index = ShellTreeView1->indexAt(at);
    if (index.isValid()) {
      ShellTreeView1->setCurrentIndex(index);
      ShellTreeView1Click();
    }
  });
  connect(ShellTreeView1, &QTreeView::clicked, this, [this] { ShellTreeView1Click(); });

  Label1 = new QLabel(QStringLiteral("フォルダ選択："), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  FolderName = new QComboBox(this);
  FolderName->setObjectName(QStringLiteral("FolderName"));
  FolderName->setEditable(true);
  // Pressing Enter in an editable combo box would otherwise add the typed text to its drop-down
  // list.
  FolderName->setInsertPolicy(QComboBox::NoInsert);

  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("キャンセル"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ShellTreeView1, 1);
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(Label1);
  name_row->addWidget(FolderName, 1);
  layout->addLayout(name_row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  layout->addLayout(buttons);
  // A fixed dialog frame.
  setFixedSize(434, 320);
}

TFolderSelBox::~TFolderSelBox() {
  // The view lets go of the model first, then the model is deleted while icons_ still exists. Left
  // to QObject, the model would outlive icons_, because members are destroyed before the base
  // class deletes the children.
  ShellTreeView1->setModel(nullptr);
  delete model_;
  // A newer dialog may have taken over the global, and that pointer must survive the end of this
  // one.
  if (FolderSelBox == this) FolderSelBox = nullptr;
}

void TFolderSelBox::ShellTreeView1Click() {
  QModelIndex index = ShellTreeView1->currentIndex();
  FolderName->setEditText(index.isValid() ? model_->filePath(index) : QString());
}

std::string TFolderSelBox::FolderText() const { return mrv::FromQt(FolderName->currentText()); }

void TFolderSelBox::SelectFolder(const std::string& path) {
  QModelIndex index = model_->index(mrv::ToQt(path));
  // A path the model cannot find leaves the selection as it was.
  if (!index.isValid()) return;
  // Opens the ancestors from the nearest upwards: for /a/b/c that is /a/b, /a and /. The folder
  // itself is not expanded.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ShellTreeView1->expand(up);
  ShellTreeView1->setCurrentIndex(index);
  ShellTreeView1->scrollTo(index);
}
