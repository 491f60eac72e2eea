/*
 * Checks on real Qt widgets that the installed catalogue reaches Qt's own dialogs and that a
 * message box grows with its caption.
 */
#include "platform/qt_translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "platform/dialog_service.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

TEST(QtTranslations, QtsOwnDialogsSpeakJapanese) {
  test::EnsureApplication();
  test::TempDir dir;
  // The empty folder comes first, as a successful install would stay in force for the rest of the
  // process.
  EXPECT_FALSE(InstallQtTranslations(QString::fromStdString(dir.path().string())));
  ASSERT_TRUE(InstallQtTranslations());
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  auto* look_in = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  ASSERT_NE(look_in, nullptr);
  EXPECT_EQ(look_in->text(), QString::fromUtf8("アドレス:"));
}

// The box is wide enough for its whole caption, also when the text is shorter.
TEST(QtDialogService, ABoxIsAsWideAsItsCaption) {
  test::EnsureApplication();
  const QString caption = QStringLiteral("hello - MorvaneW  a longer project name");
  int width = 0;
  // MessageBox blocks, so the measuring is queued beforehand and runs in the box's own event loop.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      width = box->width();
      box->close();
    }
  });
  DialogService::Current().MessageBox("x", caption.toStdString(), MsgIcon::None, MsgButtons::Ok);
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  // If no box was found, width is still 0 and this fails.
  EXPECT_GE(width, QFontMetrics(font).horizontalAdvance(caption) + 100);
}

}  // namespace
}  // namespace mrv
