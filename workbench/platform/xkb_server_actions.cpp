/*
 * Reads the core keyboard's XKB description once and reduces it to key types and action types per
 * key, so that later lookups need no server traffic. Read fills the two tables; Kept finds the
 * level a modifier state selects and tests the action stored there. FollowXkbChanges returns the
 * event code that IsXkbLayoutChange needs to recognise a notice. Tables already read do not follow
 * such a change and must be read again.
 */
#include "platform/xkb_server_actions.h"

// The header names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace mrv {

namespace {

// The private action of the X server's own keys (video-mode switches, grab breaks, dumps).
constexpr std::uint8_t kServerPrivateAction = 0x86;

bool IsServerAction(std::uint8_t type) {
  return type == XCB_XKB_SA_TYPE_TERMINATE || type == XCB_XKB_SA_TYPE_SWITCH_SCREEN ||
         type == kServerPrivateAction;
}

// The server refuses other XKB requests from a client that has not sent use-extension first. The
// extension data belongs to the connection and is not freed here; the reply is.
bool HasXkb(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xkb_id);
  if (!ext || !ext->present) return false;
  std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> use(
      xcb_xkb_use_extension_reply(
          c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr),
      &std::free);
  return use && use->supported;
}

}  // namespace

XkbServerActions XkbServerActions::Read(xcb_connection_t* c) {
  if (!c || !HasXkb(c)) return {};
  constexpr std::uint16_t kParts =
      XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_KEY_ACTIONS;
  std::unique_ptr<xcb_xkb_get_map_reply_t, decltype(&std::free)> reply(
      xcb_xkb_get_map_reply(c,
                            xcb_xkb_get_map(c, XCB_XKB_ID_USE_CORE_KBD, kParts, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0),
                            nullptr),
      &std::free);
  // The iterators below walk all three parts, so a reply lacking one counts as no description.
  if (!reply || (reply->present & kParts) != kParts) return {};
  xcb_xkb_get_map_map_t map;
  // Unpacking sets pointers into the reply's memory, so reply must outlive map.
  xcb_xkb_get_map_map_unpack(xcb_xkb_get_map_map(reply.get()), reply->nTypes, reply->nKeySyms,
                             reply->nKeyActions, reply->totalActions, reply->totalKeyBehaviors,
                             reply->virtualMods, reply->totalKeyExplicit, reply->totalModMapKeys,
                             reply->totalVModMapKeys, reply->present, &map);

  std::vector<Type> types;
  for (xcb_xkb_key_type_iterator_t t = xcb_xkb_get_map_map_types_rtrn_iterator(reply.get(), &map);
       t.rem > 0; xcb_xkb_key_type_next(&t)) {
    Type type;
    type.mask = t.data->mods_mask;
    const xcb_xkb_kt_map_entry_t* entries = xcb_xkb_key_type_map(t.data);
    for (int i = 0; i < xcb_xkb_key_type_map_length(t.data); ++i)
      if (entries[i].active) type.entries.push_back({entries[i].mods_mask, entries[i].level});
    types.push_back(std::move(type));
  }

  // The 256 slots cover every 8-bit key code; a code the server does not describe keeps width 0,
  // for which Kept returns false.
  std::vector<Key> keys(256);
  xcb_xkb_key_sym_map_iterator_t s = xcb_xkb_get_map_map_syms_rtrn_iterator(reply.get(), &map);
  for (int i = 0; s.rem > 0; ++i, xcb_xkb_key_sym_map_next(&s)) {
    const size_t code = size_t(reply->firstKeySym) + size_t(i);
    if (code >= keys.size()) break;
    Key& key = keys[code];
    key.groups = s.data->groupInfo & 0x0f;
    key.width = s.data->width;
    for (int g = 0; g < 4; ++g) key.type[g] = s.data->kt_index[g];
  }
  const std::uint8_t* counts = xcb_xkb_get_map_map_acts_rtrn_count(&map);
  const xcb_xkb_action_t* actions = xcb_xkb_get_map_map_acts_rtrn_acts(&map);
  const int total = xcb_xkb_get_map_map_acts_rtrn_acts_length(reply.get(), &map);
  // The actions of all keys lie in one run, and counts gives each key's share. With counts 0, 5
  // and 2, the first key gets none, the second entries 0 to 4, the third 5 and 6.
  int next = 0;
  for (int i = 0; i < reply->nKeyActions; ++i) {
    const size_t code = size_t(reply->firstKeyAction) + size_t(i);
    for (int a = 0; a < counts[i] && next < total; ++a, ++next)
      if (code < keys.size()) keys[code].actions.push_back(actions[next].type);
  }
  return XkbServerActions(std::move(types), std::move(keys));
}

bool XkbServerActions::Kept(xcb_keycode_t keycode, std::uint16_t state) const {
  if (keycode >= keys_.size()) return false;
  const Key& key = keys_[keycode];
  if (key.actions.empty() || key.width == 0) return false;
  for (int g = 0; g < key.groups && g < 4; ++g) {
    if (key.type[g] >= types_.size()) continue;
    const Type& type = types_[key.type[g]];
    std::uint8_t level = 0;
    for (const Type::Entry& e : type.entries) {
      // The 8-bit mask drops the group and button bits of state along with modifiers the type
      // ignores. The first match wins; without one, level 0 stands.
      if ((state & type.mask) == e.mods) {
        level = e.level;
        break;
      }
    }
    // Actions are stored group after group: with width 2, level 1 of group 1 is at 1 * 2 + 1 = 3.
    // A level beyond the width would land in the next group, hence the check.
    const size_t at = size_t(g) * key.width + level;
    if (level < key.width && at < key.actions.size() && IsServerAction(key.actions[at]))
      return true;
  }
  return false;
}

std::uint8_t FollowXkbChanges(xcb_connection_t* c) {
  if (!c || !HasXkb(c)) return 0;
  constexpr std::uint16_t kEvents =
      XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  constexpr std::uint16_t kAllMapParts = 0xff;
  // Only the two notices are affected: what else the connection selected stays as it is.
  xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, kEvents, 0, kEvents, kAllMapParts, kAllMapParts,
                        nullptr);
  xcb_flush(c);
  return xcb_get_extension_data(c, &xcb_xkb_id)->first_event;
}

}  // namespace mrv

namespace mrv {

// XKB sends its events under one event code, with the kind in the second byte. The mask 0x7f
// removes the bit that marks an event sent by a client.
bool IsXkbLayoutChange(const xcb_generic_event_t* event, std::uint8_t first_event) {
  if (!first_event || (event->response_type & 0x7f) != first_event) return false;
  const std::uint8_t xkb_type = reinterpret_cast<const std::uint8_t*>(event)[1];
  return xkb_type == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkb_type == XCB_XKB_MAP_NOTIFY;
}

}  // namespace mrv
