#include "platform/hot_keys_x11.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/virtual_keys.h"
#include "platform/hot_keys.h"
#include "platform/xkb_server_actions.h"

namespace mrv {
namespace {

constexpr std::uint32_t kNumLockSym = 0xff7f;
constexpr std::uint16_t kComboMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

class X11HotKeys final : public HotKeys, public QAbstractNativeEventFilter {
 public:
  X11HotKeys(xcb_connection_t* connection, xcb_window_t root)
      : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection)) {
    num_lock_mask_ = FindNumLockMask();
    xkb_event_ = FollowXkbChanges(connection);
    server_actions_ = XkbServerActions::Read(connection);
  }
  ~X11HotKeys() override {
    for (const Registration& r : registrations_) Ungrab(r.grabs);
    xcb_flush(connection_);
    if (symbols_) xcb_key_symbols_free(symbols_);
  }

  bool Register(int id, unsigned modifiers, unsigned virtual_key) override {
    Registration r{id, ModMask(modifiers), virtual_key, {}, {}};
    // Never key code 0: a grab of it (AnyKey) would take every key of the desktop.
    if (!KeyCodes(virtual_key, r.keycodes)) return false;
    // A key that the server acts on at this level (a console switch) never reaches a client.
    if (!DropServerKept(r.keycodes, r.mods)) return false;
    // The server lets one client grab a combination twice, so our own grabs are checked here.
    for (const Registration& held : registrations_)
      if (held.mods == r.mods && Overlaps(held.keycodes, r.keycodes)) return false;
    for (xcb_keycode_t code : r.keycodes)
      for (std::uint16_t lock : LockVariants())
        r.grabs.push_back({code, std::uint16_t(r.mods | lock)});
    if (!GrabAll(r.grabs)) return false;
    registrations_.push_back(std::move(r));
    return true;
  }

  void Unregister(int id) override {
    auto it = std::remove_if(registrations_.begin(), registrations_.end(), [&](const auto& r) {
      if (r.id != id) return false;
      Ungrab(r.grabs);
      return true;
    });
    if (it == registrations_.end()) return;
    registrations_.erase(it, registrations_.end());
    xcb_flush(connection_);
  }

  void SetHandler(std::function<void(int id)> handler) override { handler_ = std::move(handler); }
  std::uint32_t LastPressTime() const override { return last_press_time_; }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7f;
    if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
      // Press and release events share one layout.
      auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
      if (key->event != root_) return false;
      const std::uint16_t mods = key->state & kComboMask;
      for (const Registration& r : registrations_) {
        if (r.mods != mods ||
            std::find(r.keycodes.begin(), r.keycodes.end(), key->detail) == r.keycodes.end())
          continue;
        // Handled later from the event queue, so that the action may open dialogs and run
        // nested loops outside the event reader, in whatever loop runs at the time.
        if (kind == XCB_KEY_PRESS)
          QMetaObject::invokeMethod(
              &context_, [this, id = r.id, time = key->time] { Deliver(id, time); },
              Qt::QueuedConnection);
        return true;
      }
      return false;
    }
    if (kind == XCB_MAPPING_NOTIFY) {
      auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
      if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER)
        ScheduleRegrab();
    }
    // A client that uses XKB (Qt does, on this connection) is told of a new layout or a changed
    // map by XKB's own notices only, not by the core one.
    if (IsXkbLayoutChange(event, xkb_event_)) ScheduleRegrab();
    return false;
  }

  std::uint32_t BaseKeysym(unsigned keycode) const {
    if (!symbols_ || keycode == 0 || keycode > 255) return 0;
    return xcb_key_symbols_get_keysym(symbols_, static_cast<xcb_keycode_t>(keycode), 0);
  }

 private:
  struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t mods;
  };
  struct Registration {
    int id;
    std::uint16_t mods;
    unsigned virtual_key;
    std::vector<xcb_keycode_t> keycodes;
    std::vector<Grab> grabs;
  };

  static std::uint16_t ModMask(unsigned modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & kHotKeyModShift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kHotKeyModControl) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kHotKeyModAlt) mask |= XCB_MOD_MASK_1;
    return mask;
  }

  static bool Overlaps(const std::vector<xcb_keycode_t>& a, const std::vector<xcb_keycode_t>& b) {
    for (xcb_keycode_t code : a)
      if (std::find(b.begin(), b.end(), code) != b.end()) return true;
    return false;
  }

  // Every key code that produces the symbol of virtual_key (a symbol may sit on several keys).
  bool KeyCodes(unsigned virtual_key, std::vector<xcb_keycode_t>& out) const {
    out.clear();
    const std::uint32_t sym = KeysymOfVirtualKey(virtual_key);
    if (sym == 0 || !symbols_) return false;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols_, sym), &std::free);
    for (xcb_keycode_t* p = codes.get(); p && *p != XCB_NO_SYMBOL; ++p)
      if (std::find(out.begin(), out.end(), *p) == out.end()) out.push_back(*p);
    return !out.empty();
  }

  // A hot key works whatever the lock keys: each combination is grabbed with Caps Lock and
  // Num Lock off and on.
  std::vector<std::uint16_t> LockVariants() const {
    std::vector<std::uint16_t> variants{0};
    for (std::uint16_t lock : {std::uint16_t(XCB_MOD_MASK_LOCK), num_lock_mask_,
                               std::uint16_t(XCB_MOD_MASK_LOCK | num_lock_mask_)})
      if (std::find(variants.begin(), variants.end(), lock) == variants.end())
        variants.push_back(lock);
    return variants;
  }

  // The modifier bit that Num Lock sets, from the modifier mapping; Mod2 as usual otherwise.
  std::uint16_t FindNumLockMask() const {
    std::uint16_t mask = 0;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> num_lock(
        symbols_ ? xcb_key_symbols_get_keycode(symbols_, kNumLockSym) : nullptr, &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> map(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr),
        &std::free);
    if (num_lock && map) {
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
      const int per = map->keycodes_per_modifier;
      for (int m = 0; m < 8 && !mask; ++m)
        for (int k = 0; k < per && !mask; ++k)
          for (xcb_keycode_t* n = num_lock.get(); *n != XCB_NO_SYMBOL; ++n)
            if (codes[m * per + k] == *n && *n != 0) mask = std::uint16_t(1u << m);
    }
    return mask ? mask : std::uint16_t(XCB_MOD_MASK_2);
  }

  // Checked grabs: any refusal (BadAccess: another client holds it) releases what was taken.
  bool GrabAll(const std::vector<Grab>& grabs) {
    std::vector<xcb_void_cookie_t> cookies;
    for (const Grab& g : grabs)
      cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, g.mods, g.keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool ok = true;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        ok = false;
        std::free(error);
      }
    }
    if (!ok) {
      // Releasing a combination that another client holds leaves its grab alone.
      Ungrab(grabs);
      xcb_flush(connection_);
    }
    return ok;
  }

  void Ungrab(const std::vector<Grab>& grabs) {
    for (const Grab& g : grabs) xcb_ungrab_key(connection_, g.keycode, root_, g.mods);
  }

  // Removes the key codes that the server keeps at modifier state mods (whatever the lock
  // keys); false when none is left.
  bool DropServerKept(std::vector<xcb_keycode_t>& keycodes, std::uint16_t mods) const {
    std::vector<std::uint16_t> states;
    for (std::uint16_t lock : LockVariants()) states.push_back(std::uint16_t(mods | lock));
    keycodes.erase(std::remove_if(keycodes.begin(), keycodes.end(),
                                  [&](xcb_keycode_t code) {
                                    for (std::uint16_t state : states)
                                      if (server_actions_.Kept(code, state)) return true;
                                    return false;
                                  }),
                   keycodes.end());
    return !keycodes.empty();
  }

  // One re-grab for a burst of notices (a new layout brings several).
  void ScheduleRegrab() {
    if (regrab_pending_) return;
    regrab_pending_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this] {
          regrab_pending_ = false;
          Regrab();
        },
        Qt::QueuedConnection);
  }

  // After a change of the keyboard mapping or layout the symbols may sit on other keys, and
  // other keys may carry server actions: everything is read again and grabbed anew.
  void Regrab() {
    for (const Registration& r : registrations_) Ungrab(r.grabs);
    if (symbols_) xcb_key_symbols_free(symbols_);
    symbols_ = xcb_key_symbols_alloc(connection_);
    server_actions_ = XkbServerActions::Read(connection_);
    num_lock_mask_ = FindNumLockMask();
    for (Registration& r : registrations_) {
      r.grabs.clear();
      if (!KeyCodes(r.virtual_key, r.keycodes) || !DropServerKept(r.keycodes, r.mods)) {
        r.keycodes.clear();
        continue;
      }
      for (xcb_keycode_t code : r.keycodes)
        for (std::uint16_t lock : LockVariants())
          r.grabs.push_back({code, std::uint16_t(r.mods | lock)});
      if (!GrabAll(r.grabs)) {
        r.grabs.clear();
        r.keycodes.clear();
      }
    }
    xcb_flush(connection_);
  }

  void Deliver(int id, std::uint32_t time) {
    last_press_time_ = time;
    if (!handler_) return;
    std::function<void(int)> handler = handler_;  // the handler may replace itself
    handler(id);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_key_symbols_t* symbols_;
  std::uint16_t num_lock_mask_ = XCB_MOD_MASK_2;
  std::uint8_t xkb_event_ = 0;  // the first event code of XKB; 0 without the extension
  XkbServerActions server_actions_;
  bool regrab_pending_ = false;
  std::vector<Registration> registrations_;
  std::function<void(int)> handler_;
  std::uint32_t last_press_time_ = 0;
  QObject context_;  // queued deliveries die with the service
};

X11HotKeys* g_service = nullptr;

void DropService() {
  delete g_service;
  g_service = nullptr;
}

}  // namespace

HotKeys* X11HotKeysOfSession() {
  if (g_service) return g_service;
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return nullptr;
  xcb_connection_t* connection = x11->connection();
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  if (!screens.rem) return nullptr;
  g_service = new X11HotKeys(connection, screens.data->root);
  qGuiApp->installNativeEventFilter(g_service);
  // Ungrabbed while the connection is still open, before the application object goes.
  qAddPostRoutine(DropService);
  return g_service;
}

std::uint32_t BaseKeysymOfKeyCode(unsigned keycode) {
  X11HotKeysOfSession();
  return g_service ? g_service->BaseKeysym(keycode) : 0;
}

}  // namespace mrv
