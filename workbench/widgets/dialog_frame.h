#pragma once
// The frame of the fixed-size dialogs: a title bar with the close box only.

class QWidget;

namespace mrv {

/// Gives dialog a title bar with the window menu and the close box, and no minimise,
/// maximise or help button (the window manager is told so through the window's hints).
void SetFixedDialogFrame(QWidget* dialog);

}  // namespace mrv
