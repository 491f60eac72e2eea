#pragma once
// What the window manager makes of a top-level window's size: whether one runs at all, and
// whether it holds the window maximised (_NET_WM_STATE), as opposed to what the toolkit asked.

class QWidget;

namespace mrv {

enum class WindowManagerState {
  None,          ///< an X11 session without a window manager: the window places itself
  NotMaximised,  ///< a window manager runs and does not hold the window maximised (yet)
  Maximised,     ///< a window manager holds the window maximised, both ways
  Unknown,       ///< not X11 (offscreen, Wayland): the platform's own state is all there is
};

/// The state of w's top-level window as the session's window manager sees it.
WindowManagerState WindowManagerStateOf(QWidget* w);

}  // namespace mrv
