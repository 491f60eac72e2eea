#include "core/shortcut_text.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

constexpr ShortCut S = kShortCutShift, C = kShortCutCtrl, A = kShortCutAlt;

// A layout that names the keypad operators and the semicolon key, as a keyboard layout would.
class FakeLayout : public KeyLayoutNames {
 public:
  std::string Name(unsigned vk) const override {
    switch (vk) {
      case 0x6A:
        return "KP_Multiply";
      case 0xBA:
        return "semicolon";
      case 0x13:
        return "Pause";
      case 0x0C:
        return "Tab";  // a layout name that repeats a fixed one
      default:
        return {};
    }
  }
};

TEST(ShortcutText, Writing) {
  struct Row {
    ShortCut code;
    const char* text;
  } rows[] = {
      {C | A | 'J', "Ctrl+Alt+J"},
      {0xC04A, "Ctrl+Alt+J"},
      {S | C | A | 0x74, "Shift+Ctrl+Alt+F5"},
      {S | A | 0x74, "Shift+Alt+F5"},
      {0x08, "BkSp"},
      {0x09, "Tab"},
      {0x0D, "Enter"},
      {0x1B, "Esc"},
      {0x20, "Space"},
      {0x21, "PgUp"},
      {0x22, "PgDn"},
      {0x23, "End"},
      {0x24, "Home"},
      {0x25, "Left"},
      {0x26, "Up"},
      {0x27, "Right"},
      {0x28, "Down"},
      {0x2D, "Ins"},
      {0x2E, "Del"},
      {0x30, "0"},
      {0x39, "9"},
      {0x41, "A"},
      {0x5A, "Z"},
      {0x60, "0"},
      {C | 0x65, "Ctrl+5"},
      {0x69, "9"},  // keypad digits written as digits
      {0x70, "F1"},
      {0x7B, "F12"},
      {0x87, "F24"},
      {C | A | 0x6A, ""},  // no layout: no name
      {0, ""},
      {C | A, ""},
      {0x0141, "A"},  // only the low eight bits name the key
  };
  for (const auto& r : rows) EXPECT_EQ(ShortcutText(r.code, nullptr), r.text) << std::hex << r.code;
}

TEST(ShortcutText, Reading) {
  struct Row {
    const char* text;
    ShortCut code;
  } rows[] = {
      {"Ctrl+Alt+J", C | A | 'J'},
      {"ctrl+alt+j", C | A | 'J'},
      {"^J", C | 'J'},
      {"Alt+Shift+F5", S | A | 0x74},
      {"Ctrl+Alt+Foo", 0},
      {"SHIFT+ctrl+ALT+del", S | C | A | 0x2E},
      {"^^Ctrl+^J", C | 'J'},  // prefixes repeat
      {"Alt+Alt+x", A | 'X'},
      {"f24", 0x87},
      {"F25", 0},
      {"bksp", 0x08},
      {"pgdn", 0x22},
      {"5", 0x35},  // the main-keyboard digit, never the keypad one
      {"Ctrl+", 0},
      {"Shift+", 0},
      {"^", 0},
      {"", 0},
      {"Ctrl+Alt+ J", 0},
      {"Ctrl-J", 0},
      {"J+Ctrl", 0},
      {"Ctrl+Alt++", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(ShortcutFromText(r.text, nullptr), r.code) << r.text;
}

TEST(ShortcutText, KeypadDigitsReadBackAsMainDigits) {
  for (unsigned vk = 0x60; vk <= 0x69; ++vk) {
    ShortCut code = static_cast<ShortCut>(C | A | vk);
    EXPECT_EQ(ShortcutFromText(ShortcutText(code, nullptr), nullptr), C | A | (vk - 0x30)) << vk;
  }
}

TEST(ShortcutText, LayoutNamesTheOtherKeys) {
  FakeLayout layout;
  EXPECT_EQ(ShortcutText(C | A | 0x6A, &layout), "Ctrl+Alt+KP_Multiply");
  EXPECT_EQ(ShortcutFromText("ctrl+kp_multiply", &layout), C | 0x6A);
  EXPECT_EQ(ShortcutFromText("Shift+SEMICOLON", &layout), S | 0xBA);
  EXPECT_EQ(ShortcutFromText("Pause", &layout), 0x13);
  // The fixed table wins over the layout, and the lowest code of a repeated name is taken.
  EXPECT_EQ(ShortcutText(0x41, &layout), "A");
  EXPECT_EQ(ShortcutFromText("Tab", &layout), 0x09);
  EXPECT_EQ(ShortcutText(0x0C, &layout), "Tab");
}

TEST(ShortcutText, InstalledLayoutIsUsedByDefault) {
  FakeLayout layout;
  SetKeyLayoutNames(&layout);
  EXPECT_EQ(ShortcutText(A | 0x13), "Alt+Pause");
  EXPECT_EQ(ShortcutFromText("Alt+Pause"), A | 0x13);
  SetKeyLayoutNames(nullptr);
  EXPECT_EQ(ShortcutText(A | 0x13), "");
  EXPECT_EQ(ShortcutFromText("Alt+Pause"), 0);
}

}  // namespace
}  // namespace mrv
