#pragma once
// Key combination codes of the hot-key settings and their stored text ("Ctrl+Alt+J"). The
// fixed key-name table is here; names of the remaining keys come from the keyboard layout
// through an installable KeyLayoutNames, so this file needs no window system.

#include <cstdint>
#include <string>
#include <string_view>

namespace mrv {

/// A key combination: virtual-key code in bits 0 to 12, Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
using ShortCut = std::uint16_t;

inline constexpr ShortCut kShortCutShift = 0x2000;
inline constexpr ShortCut kShortCutCtrl = 0x4000;
inline constexpr ShortCut kShortCutAlt = 0x8000;
inline constexpr ShortCut kShortCutKeyMask = 0x1FFF;

/// Names of the keys that the fixed table leaves to the keyboard layout. Abstract so the X11
/// lookup stays in the platform layer and tests and fuzz targets can do without it.
class KeyLayoutNames {
 public:
  virtual ~KeyLayoutNames() = default;
  /// The layout's name of virtual-key code vk (0 to 255), or the empty text when it has none.
  virtual std::string Name(unsigned vk) const = 0;
};

/// Installs the layout names used for keys outside the fixed table (not owned; nullptr: such
/// keys have no name). Set once at start-up, before any settings are loaded.
void SetKeyLayoutNames(const KeyLayoutNames* names);
const KeyLayoutNames* CurrentKeyLayoutNames();

/// The name of virtual-key code vk (0 to 255): the fixed table (BkSp, Tab, Enter, Esc, Space,
/// PgUp, ..., digits, letters, keypad digits as digits, F1 to F24), otherwise the layout's
/// name, otherwise the empty text.
std::string KeyName(unsigned vk, const KeyLayoutNames* layout);

/// The stored text of a code: "Shift+", "Ctrl+", "Alt+" for the set modifiers in this order,
/// then the name of the low eight bits; the empty text when that key has no name.
std::string ShortcutText(ShortCut code, const KeyLayoutNames* layout);
inline std::string ShortcutText(ShortCut code) {
  return ShortcutText(code, CurrentKeyLayoutNames());
}

/// The code of a stored text: leading "Shift+", "^", "Ctrl+", "Alt+" (any case, any order, any
/// number of times) set the modifiers; the rest is matched case-blind against the names of
/// codes 8 to 255 in ascending order. Nothing left, or no name matches: 0.
ShortCut ShortcutFromText(std::string_view text, const KeyLayoutNames* layout);
inline ShortCut ShortcutFromText(std::string_view text) {
  return ShortcutFromText(text, CurrentKeyLayoutNames());
}

}  // namespace mrv
