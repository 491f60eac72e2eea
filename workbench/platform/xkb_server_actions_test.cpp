#include "platform/xkb_server_actions.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

// The level rule over a description as a layout gives it: type 0 has one level, type 1 is
// "CTRL+ALT" (Shift, Control, Alt and Mod5 examined; Control+Alt selects the fifth level).
TEST(XkbServerActions, TheActionAtTheLevelTheModifiersSelectDecides) {
  constexpr std::uint8_t kShift = 0x01, kLock = 0x02, kCtrl = 0x04, kAlt = 0x08, kNumLock = 0x10,
                         kMod5 = 0x80;
  constexpr std::uint8_t kSwitchScreen = 13, kTerminate = 12, kPrivate = 0x86, kSetMods = 1;
  std::vector<XkbServerActions::Type> types = {
      {0, {}},
      {kShift | kCtrl | kAlt | kMod5,
       {{kShift, 1}, {kMod5, 2}, {kShift | kMod5, 3}, {kCtrl | kAlt, 4}}},
  };
  std::vector<XkbServerActions::Key> keys(256);
  keys[71] = {1, 5, {1, 0, 0, 0}, {0, 0, 0, 0, kSwitchScreen}};  // F5
  keys[22] = {1, 5, {1, 0, 0, 0}, {0, 0, 0, 0, kTerminate}};     // BackSpace, terminate option
  keys[86] = {1, 5, {1, 0, 0, 0}, {0, 0, 0, 0, kPrivate}};       // keypad +
  keys[37] = {1, 1, {0, 0, 0, 0}, {kSetMods}};                   // Control
  keys[45] = {1, 1, {0, 0, 0, 0}, {}};                           // k: no actions
  // A second group whose level 1 the server keeps.
  keys[50] = {2, 2, {1, 1, 0, 0}, {0, 0, 0, kSwitchScreen}};
  const XkbServerActions actions(types, keys);
  struct Row {
    int keycode;
    std::uint16_t state;
    bool kept;
  } rows[] = {
      {71, kCtrl | kAlt, true},
      {71, kCtrl | kAlt | kLock | kNumLock, true},  // the lock keys are not examined
      {71, kCtrl | kAlt | kShift, false},
      {71, kCtrl, false},
      {71, kAlt, false},
      {71, 0, false},
      {22, kCtrl | kAlt, true},
      {86, kCtrl | kAlt, true},
      {37, kCtrl | kAlt, false},  // a modifier action is not the server's
      {45, kCtrl | kAlt, false},
      {50, kShift, true},
      {50, 0, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(actions.Kept(static_cast<xcb_keycode_t>(r.keycode), r.state), r.kept)
        << r.keycode << " state " << r.state;
  EXPECT_FALSE(XkbServerActions().Kept(71, kCtrl | kAlt));
}

}  // namespace
}  // namespace mrv
