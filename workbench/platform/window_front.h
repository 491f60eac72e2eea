#pragma once
// Bringing the running instance's window to the front for a second start.

class QWidget;

namespace mrv {

/// Restores the top-level window of w if it is minimised (maximised again when it was
/// maximised before), shows it if hidden, raises and activates it. On X11 it also asks the
/// window manager for the activation as a pager would (_NET_ACTIVE_WINDOW, source 2), since
/// a request from an application in the background is often only flagged, not granted.
void BringWindowToFront(QWidget* w);

}  // namespace mrv
