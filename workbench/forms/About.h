#pragma once
// The About box TAboutBox: the program's name, version and notices from its version
// information, a details page and the readme beside the program. Filled once at creation and
// kept to the end of the program.

#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace mrv {
class VersionSource;  // platform/version_info.h
}  // namespace mrv

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  /// Creation (FormCreate): fills the labels, the details and the readme page. program_path
  /// is the executable's full path (code-page bytes); versions is where its version
  /// information comes from (null: the information compiled into the program).
  explicit TAboutBox(const std::string& program_path, QWidget* parent = nullptr,
                     mrv::VersionSource* versions = nullptr);
  ~TAboutBox() override;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  ///< "一般"
  QWidget* TabSheet2 = nullptr;  ///< "詳細"
  QWidget* TabSheet3 = nullptr;  ///< "Readme"
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Label1 = nullptr;  ///< "Ver:"
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Comments = nullptr;
  QPlainTextEdit* Memo1 = nullptr;  ///< the details list
  QPlainTextEdit* Memo2 = nullptr;  ///< the readme text
  QPushButton* OKButton = nullptr;

  /// The caption of the label Version (code-page bytes): the status bar shows "Ver" and it.
  std::string VersionText() const;
  /// What VersionText of a box made for program_path gives, without making the box.
  static std::string VersionTextOf(const std::string& program_path,
                                   mrv::VersionSource* versions = nullptr);

 protected:
  /// FormShow: the page "一般" to the front, the box in the middle of the screen.
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate(const std::string& program_path, mrv::VersionSource& versions);
};

/// The About box of the run (set while it exists).
extern TAboutBox* AboutBox;
