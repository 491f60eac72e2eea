#pragma once
// The folder picker TFolderSelBox: the file system's folders from the root in a tree, and an
// editable FolderName box that a click in the tree fills and typed text overrides. Created
// once at start-up and kept to the end, so tree state and text carry over between uses.

#include <QDialog>
#include <QFileIconProvider>
#include <QTreeView>
#include <functional>
#include <string>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QPushButton;

/// The desktop's folder icons (its icon theme, else the style's own).
class FolderIcons : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
};

/// The folder tree: reports a move of the current folder made with the keyboard.
class FolderTree : public QTreeView {
 public:
  using QTreeView::QTreeView;
  std::function<void()> on_key_move;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TFolderSelBox : public QDialog {
  Q_OBJECT

 public:
  explicit TFolderSelBox(QWidget* parent = nullptr);
  ~TFolderSelBox() override;

  QTreeView* ShellTreeView1 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* FolderName = nullptr;
  QPushButton* BitBtn1 = nullptr;  ///< "OK", the default button
  QPushButton* BitBtn2 = nullptr;  ///< "キャンセル", also Esc

  /// A click in the tree: FolderName := the selected folder's path ("" when none).
  void ShellTreeView1Click();
  /// The text of FolderName (code-page bytes): what OK hands back.
  std::string FolderText() const;
  /// Selects the folder at path in the tree (expanding what leads to it), as a click there
  /// would, without changing FolderName.
  void SelectFolder(const std::string& path);

 private:
  FolderIcons icons_;  // model_ uses it; the destructor deletes model_ first
  QFileSystemModel* model_ = nullptr;
};

/// The folder picker of the run (set while it exists).
extern TFolderSelBox* FolderSelBox;
