#pragma once
// The group "拡張子関連付" of the settings dialog's page "その他": the association's status and
// the buttons that set and clear it.

#include <QGroupBox>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace mrv {
class FileAssociation;  // platform/file_association.h
}  // namespace mrv

class TAssocExtGroup : public QGroupBox {
  Q_OBJECT

 public:
  /// association: the service (null: the desktop's). program_path: the running workbench
  /// program, which Set associates.
  TAssocExtGroup(mrv::FileAssociation* association, std::string program_path,
                 QWidget* parent = nullptr);
  ~TAssocExtGroup() override;

  QLabel* Label27 = nullptr;         ///< "関連付け情報："
  QLabel* AssocExtStatus = nullptr;  ///< the command, or "関連付けされていません。"
  QPushButton* AssocExtSetBtn = nullptr;
  QPushButton* AssocExtClrBtn = nullptr;

  /// Shows whether "*.mak" is associated, and enables the button that applies.
  void ShowAssocStatus();
  /// Bell, the question, then the association, the change notice and the status. A refused
  /// write throws MrvError; then nothing is notified and the status stays.
  void AssocExtSetBtnClick();
  /// Bell, the question, then our entries removed, the change notice and the status.
  void AssocExtClrBtnClick();

 private:
  std::unique_ptr<mrv::FileAssociation> own_association_;
  mrv::FileAssociation* association_;
  std::string program_path_;
};
