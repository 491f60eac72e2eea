/*
 * Converts key combination codes to text and back. Both directions take key names from KeyName,
 * which asks the fixed table first and the given layout second, so reading is a search through the
 * same names that writing produces. The installed layout pointer plays no part in these
 * conversions unless a caller passes it in, as the header's shorter overloads do.
 */
#include "core/shortcut_text.h"

#include <array>

namespace mrv {
namespace {

// Not owned: the installed object has to stay alive until another pointer or nullptr replaces it.
const KeyLayoutNames* g_layout = nullptr;

// Only A to Z change, whatever the locale; other bytes, such as those of UTF-8 layout names, must
// match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The fixed names; nullptr where the table says nothing and the layout decides.
const char* FixedName(unsigned vk) {
  static constexpr std::array<const char*, 9> kNav = {"Space", "PgUp", "PgDn",  "End", "Home",
                                                      "Left",  "Up",   "Right", "Down"};
  static constexpr std::array<const char*, 10> kDigits = {"0", "1", "2", "3", "4",
                                                          "5", "6", "7", "8", "9"};
  static constexpr std::array<const char*, 26> kLetters = {
      "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
      "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static constexpr std::array<const char*, 24> kFunction = {
      "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
      "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
  switch (vk) {
    case 0x08:
      return "BkSp";
    case 0x09:
      return "Tab";
    case 0x0D:
      return "Enter";
    case 0x1B:
      return "Esc";
    case 0x2D:
      return "Ins";
    case 0x2E:
      return "Del";
    default:
      break;
  }
  // The tables follow code order, so the offset is the index: 0x25 - 0x20 = 5 gives "Left".
  if (vk >= 0x20 && vk <= 0x28) return kNav[vk - 0x20];
  if (vk >= 0x30 && vk <= 0x39) return kDigits[vk - 0x30];
  if (vk >= 0x41 && vk <= 0x5A) return kLetters[vk - 0x41];
  // Keypad digits share the main digits' names: 0x65 and 0x35 both give "5", so the text cannot
  // tell them apart.
  if (vk >= 0x60 && vk <= 0x69) return kDigits[vk - 0x60];
  if (vk >= 0x70 && vk <= 0x87) return kFunction[vk - 0x70];
  return nullptr;
}

}  // namespace

void SetKeyLayoutNames(const KeyLayoutNames* names) { g_layout = names; }
const KeyLayoutNames* CurrentKeyLayoutNames() { return g_layout; }

std::string KeyName(unsigned vk, const KeyLayoutNames* layout) {
  if (const char* fixed = FixedName(vk)) return fixed;
  if (layout && vk <= 0xFF) return layout->Name(vk);
  return {};
}

std::string ShortcutText(ShortCut code, const KeyLayoutNames* layout) {
  // Looked up before any modifier is written, so Ctrl+Alt without a named key gives the empty text
  // rather than "Ctrl+Alt+".
  std::string name = KeyName(code & 0xFF, layout);
  if (name.empty()) return {};
  std::string text;
  if (code & kShortCutShift) text += "Shift+";
  if (code & kShortCutCtrl) text += "Ctrl+";
  if (code & kShortCutAlt) text += "Alt+";
  return text + name;
}

ShortCut ShortcutFromText(std::string_view text, const KeyLayoutNames* layout) {
  ShortCut flags = 0;
  // Each round strips one prefix, so "^^Ctrl+^J" leaves "J" with Ctrl set once.
  for (;;) {
    if (StartsWithNoCase(text, "Shift+")) {
      flags |= kShortCutShift;
      text.remove_prefix(6);
    } else if (StartsWithNoCase(text, "^")) {
      flags |= kShortCutCtrl;
      text.remove_prefix(1);
    } else if (StartsWithNoCase(text, "Ctrl+")) {
      flags |= kShortCutCtrl;
      text.remove_prefix(5);
    } else if (StartsWithNoCase(text, "Alt+")) {
      flags |= kShortCutAlt;
      text.remove_prefix(4);
    } else {
      break;
    }
  }
  if (text.empty()) return 0;
  // Ascending order settles shared names: "5" stops at 0x35 and never reaches keypad code 0x65.
  for (unsigned vk = 0x08; vk <= 0xFF; ++vk) {
    std::string name = KeyName(vk, layout);
    if (!name.empty() && EqualsNoCase(name, text)) return static_cast<ShortCut>(vk | flags);
  }
  return 0;
}

}  // namespace mrv
