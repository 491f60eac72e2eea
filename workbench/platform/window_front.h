#pragma once
// Bringing the running instance's window to the front for a second start, and the foreground
// request of a hot key.

#include <cstdint>

class QWidget;

namespace mrv {

/// Restores the top-level window of w if it is minimised (maximised again when it was
/// maximised before), shows it if hidden, raises and activates it. On X11 it also asks the
/// window manager for the activation as a pager would (_NET_ACTIVE_WINDOW, source 2), since
/// a request from an application in the background is often only flagged, not granted.
void BringWindowToFront(QWidget* w);

/// The foreground request alone: raises and activates the top-level window of w and asks the
/// window manager for the activation as BringWindowToFront does; a minimised or hidden
/// window is only raised, so it stays as it is (an activation request would restore it). time: the
/// X time stamp of the user's action (a hot-key press), 0 when unknown; with it the X server also
/// moves the focus where no window manager does.
void BringWindowToForeground(QWidget* w, std::uint32_t time);

}  // namespace mrv
