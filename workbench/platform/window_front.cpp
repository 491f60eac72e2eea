#include "platform/window_front.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstring>

namespace mrv {

namespace {

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

void AskWindowManager(QWidget* w, std::uint32_t time = XCB_CURRENT_TIME) {
  xcb_connection_t* c = X11Connection();
  if (!c) return;
  const char name[] = "_NET_ACTIVE_WINDOW";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  if (!atom) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_client_message_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = static_cast<xcb_window_t>(w->winId());
  ev.type = atom->atom;
  ev.data.data32[0] = 2;  // source: a pager, which window managers let through
  ev.data.data32[1] = time;
  free(atom);
  if (screen)
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

}  // namespace

void BringWindowToFront(QWidget* w) {
  if (!w) return;
  w = w->window();
  Qt::WindowStates state = w->windowState();
  if (state & Qt::WindowMinimized) {
    if (state & Qt::WindowMaximized)
      w->showMaximized();
    else
      w->showNormal();
  } else if (!w->isVisible()) {
    w->show();
  }
  w->raise();
  w->activateWindow();
  AskWindowManager(w);
}

void BringWindowToForeground(QWidget* w, std::uint32_t time) {
  if (!w) return;
  w = w->window();
  if (!w->isVisible() || (w->windowState() & Qt::WindowMinimized)) {
    // Window managers answer an activation request for an iconified window by restoring it,
    // and an unmapped window cannot take the focus: the stacking request is all there is.
    w->raise();
    return;
  }
  w->raise();
  w->activateWindow();
  AskWindowManager(w, time ? time : XCB_CURRENT_TIME);
  xcb_connection_t* c = X11Connection();
  if (c && time) {
    // A focus change stamped with the press is newer than the one the other window got, so
    // the server grants it even without a window manager; a refusal changes nothing.
    xcb_void_cookie_t cookie = xcb_set_input_focus_checked(
        c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(w->winId()), time);
    free(xcb_request_check(c, cookie));
  }
}

}  // namespace mrv
