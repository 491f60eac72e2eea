/*
 * Tests the mapping from virtual-key codes to X11 key symbols and the shortcut texts built from
 * the symbols' names. The first test compares codes with the constants of the X11 headers; the
 * second hands the X11 names to ShortcutText and ShortcutFromText and checks both directions.
 */
#include "platform/x11_key_names.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "core/virtual_keys.h"

namespace mrv {
namespace {

// The last three rows expect 0, the answer for a code without a symbol.
TEST(VirtualKeys, SymbolsAreX11s) {
  struct Row {
    unsigned vk;
    unsigned long sym;
  } rows[] = {
      {0x08, XK_BackSpace},
      {0x0D, XK_Return},
      {0x1B, XK_Escape},
      {0x20, XK_space},
      {0x21, XK_Prior},
      {0x22, XK_Next},
      {0x25, XK_Left},
      {0x28, XK_Down},
      {0x2D, XK_Insert},
      {0x2E, XK_Delete},
      {0x30, XK_0},
      {0x4A, XK_j},
      {0x5A, XK_z},
      {0x60, XK_KP_0},
      {0x69, XK_KP_9},
      {0x6A, XK_KP_Multiply},
      {0x6F, XK_KP_Divide},
      {0x70, XK_F1},
      {0x87, XK_F24},
      {0x13, XK_Pause},
      {0x14, XK_Caps_Lock},
      {0x90, XK_Num_Lock},
      {0x91, XK_Scroll_Lock},
      {0x1C, XK_Henkan},
      {0x1D, XK_Muhenkan},
      {0xA5, XK_Alt_R},
      {0xBA, XK_semicolon},
      {0xDE, XK_apostrophe},
      {0xE2, XK_less},
      {0xAD, XF86XK_AudioMute},
      {0xB7, XF86XK_Calculator},
      {0x5F, XF86XK_Sleep},
      {0x00, 0},
      {0x07, 0},
      {0xFF, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(KeysymOfVirtualKey(r.vk), r.sym) << std::hex << r.vk;
}

TEST(X11KeyLayoutNames, NamesTheKeysOutsideTheTable) {
  const KeyLayoutNames& layout = X11KeyLayoutNames();
  constexpr ShortCut C = kShortCutCtrl, A = kShortCutAlt;
  EXPECT_EQ(ShortcutText(C | A | 0x6A, &layout), "Ctrl+Alt+KP_Multiply");
  EXPECT_EQ(ShortcutText(A | 0x13, &layout), "Alt+Pause");
  EXPECT_EQ(ShortcutText(C | 0xBA, &layout), "Ctrl+semicolon");
  EXPECT_EQ(ShortcutText(0xAD, &layout), "XF86AudioMute");
  // Without a name for the key the whole text is empty, not a bare "Ctrl+".
  EXPECT_EQ(ShortcutText(C | 0x07, &layout), "");
  // Reading ignores case: the lower-case text gives the same code as "Ctrl+Alt+KP_Multiply" above.
  EXPECT_EQ(ShortcutFromText("ctrl+alt+kp_multiply", &layout), C | A | 0x6A);
  // The keypad digits keep their fixed names: the digits.
  EXPECT_EQ(ShortcutText(C | 0x61, &layout), "Ctrl+1");

  // Every named code reads back to a code with the same text (repeated names such as Print
  // read as their lowest code).
  for (unsigned vk = 8; vk <= 0xFF; ++vk) {
    std::string text = ShortcutText(static_cast<ShortCut>(C | vk), &layout);
    if (text.empty()) continue;
    ShortCut back = ShortcutFromText(text, &layout);
    EXPECT_NE(back, 0) << text;
    // Texts are compared, not codes: for a repeated name, back may differ from C | vk.
    EXPECT_EQ(ShortcutText(back, &layout), text) << std::hex << vk;
  }
}

}  // namespace
}  // namespace mrv
