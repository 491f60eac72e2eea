/*
 * Asks the X server, not Qt, whether a window manager runs and whether it holds a window
 * maximised. WindowManagerStateOf first rules out a session without an X11 connection, then looks
 * for a live window manager, and only then reads the window's state atoms. Its helpers wait for
 * the server's reply and turn a failed request into a "none" value.
 */
#include "platform/window_state.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <string_view>

namespace mrv {

namespace {

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
  if (!r) return XCB_ATOM_NONE;
  xcb_atom_t atom = r->atom;
  std::free(r);
  return atom;
}

// The first window named by a WINDOW property, or XCB_WINDOW_NONE.
xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  if (!r) return XCB_WINDOW_NONE;
  xcb_window_t out = XCB_WINDOW_NONE;
  // A missing property, or one of another type, comes back with an empty value, so the length must
  // be checked before reading.
  if (r->format == 32 && xcb_get_property_value_length(r) >= 4)
    out = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
  std::free(r);
  return out;
}

}  // namespace

WindowManagerState WindowManagerStateOf(QWidget* w) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!w || !x11 || !x11->connection()) return WindowManagerState::Unknown;
  xcb_connection_t* c = x11->connection();
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return WindowManagerState::Unknown;
  // A running window manager names its check window on the root, and the window names itself.
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  const xcb_window_t wm = WindowProperty(c, screen->root, check);
  // The second read catches a leftover property: after a window manager has died, the root may
  // still name a window that is gone.
  if (wm == XCB_WINDOW_NONE || WindowProperty(c, wm, check) != wm) return WindowManagerState::None;

  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  const xcb_atom_t vert = Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
  const xcb_atom_t horz = Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
  const xcb_window_t window = static_cast<xcb_window_t>(w->window()->winId());
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr);
  if (!r) return WindowManagerState::NotMaximised;
  bool has_vert = false, has_horz = false;
  // The format is 0 when the property is not set; both flags then stay false.
  if (r->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
    // The length is in bytes and an atom takes four: 12 bytes give n = 3.
    const int n = xcb_get_property_value_length(r) / 4;
    for (int i = 0; i < n; ++i) {
      has_vert = has_vert || atoms[i] == vert;
      has_horz = has_horz || atoms[i] == horz;
    }
  }
  std::free(r);
  // A window maximised in one direction only counts as NotMaximised.
  return has_vert && has_horz ? WindowManagerState::Maximised : WindowManagerState::NotMaximised;
}

}  // namespace mrv
