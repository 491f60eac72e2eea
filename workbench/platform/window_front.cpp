#include "platform/window_front.h"

#include <xcb/xcb.h>

#include <cstring>

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

namespace mrv {

namespace {

void AskWindowManager(QWidget* w) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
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
  ev.data.data32[1] = XCB_CURRENT_TIME;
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

}  // namespace mrv
