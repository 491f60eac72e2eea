#pragma once
// The group "拡張子関連付" of the settings dialog's page "その他": the association's status and
// the buttons that set and clear it.

#include <QGroupBox>
#include <string>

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

  /// Shows whether "*.mak" is associated, and enables the button that applies.
  void ShowAssocStatus();

 private:
  mrv::FileAssociation* association_;
  std::string program_path_;
};
