#pragma once
// The key combinations that the X server keeps for itself, read from the keyboard description
// (XKB): a key whose action at the level its modifiers select switches the console or the
// video mode, or ends the server, is acted on by the server and never reaches a client.

#include <xcb/xcb.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace mrv {

class XkbServerActions {
 public:
  /// A key type: its modifier mask and the levels that modifier states within it select.
  struct Type {
    std::uint8_t mask = 0;
    struct Entry {
      std::uint8_t mods;
      std::uint8_t level;
    };
    std::vector<Entry> entries;  ///< active entries only
  };
  /// A key: its groups, each with a type, and its action types by group and level.
  struct Key {
    std::uint8_t groups = 0;
    std::uint8_t width = 0;               ///< levels per group in actions
    std::uint8_t type[4] = {0, 0, 0, 0};  ///< type index of each group
    std::vector<std::uint8_t> actions;    ///< groups * width action types, or empty
  };

  XkbServerActions() = default;
  /// From a description given as data (keys indexed by key code).
  XkbServerActions(std::vector<Type> types, std::vector<Key> keys)
      : types_(std::move(types)), keys_(std::move(keys)) {}

  /// The core keyboard's description on c; empty (nothing kept) without XKB.
  static XkbServerActions Read(xcb_connection_t* c);

  /// True when keycode, pressed with the X modifier state state, carries a server action
  /// (console switch, video-mode or other server-private action, termination) in any group.
  bool Kept(xcb_keycode_t keycode, std::uint16_t state) const;

 private:
  std::vector<Type> types_;
  std::vector<Key> keys_;
};

/// Enables XKB on c and adds its new-keyboard and map notices to what c has selected (so a
/// layout change is heard); returns XKB's first event code, 0 when the server has no XKB.
std::uint8_t FollowXkbChanges(xcb_connection_t* c);
/// True when event is XKB's notice of a new keyboard (layout) or of a changed map; first_event
/// is what FollowXkbChanges returned.
bool IsXkbLayoutChange(const xcb_generic_event_t* event, std::uint8_t first_event);

}  // namespace mrv
