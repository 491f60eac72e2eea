/*
 * Replaces all the window's flags, which hides a visible widget, so call before show().
 */
#include "widgets/dialog_frame.h"

#include <QWidget>

namespace mrv {

void SetFixedDialogFrame(QWidget* dialog) {
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

}  // namespace mrv
