#include "core/virtual_keys.h"

namespace mrv {

// Symbol values are X11's (keysymdef.h, XF86keysym.h), written out so core needs no X header;
// the platform tests compare them with the headers.
std::uint32_t KeysymOfVirtualKey(unsigned vk) {
  if (vk >= 0x30 && vk <= 0x39) return vk;                // 0-9
  if (vk >= 0x41 && vk <= 0x5A) return vk + 0x20;         // a-z
  if (vk >= 0x60 && vk <= 0x69) return 0xffb0 + (vk - 0x60);  // KP_0-KP_9
  if (vk >= 0x70 && vk <= 0x87) return 0xffbe + (vk - 0x70);  // F1-F24
  switch (vk) {
    case 0x08: return 0xff08;      // BackSpace
    case 0x09: return 0xff09;      // Tab
    case 0x0C: return 0xff0b;      // Clear
    case 0x0D: return 0xff0d;      // Return
    case 0x10: return 0xffe1;      // Shift_L
    case 0x11: return 0xffe3;      // Control_L
    case 0x12: return 0xffe9;      // Alt_L
    case 0x13: return 0xff13;      // Pause
    case 0x14: return 0xffe5;      // Caps_Lock
    case 0x15: return 0xff27;      // Hiragana_Katakana
    case 0x19: return 0xff21;      // Kanji
    case 0x1B: return 0xff1b;      // Escape
    case 0x1C: return 0xff23;      // Henkan
    case 0x1D: return 0xff22;      // Muhenkan
    case 0x20: return 0x0020;      // space
    case 0x21: return 0xff55;      // Prior
    case 0x22: return 0xff56;      // Next
    case 0x23: return 0xff57;      // End
    case 0x24: return 0xff50;      // Home
    case 0x25: return 0xff51;      // Left
    case 0x26: return 0xff52;      // Up
    case 0x27: return 0xff53;      // Right
    case 0x28: return 0xff54;      // Down
    case 0x29: return 0xff60;      // Select
    case 0x2A: return 0xff61;      // Print
    case 0x2B: return 0xff62;      // Execute
    case 0x2C: return 0xff61;      // Print (the snapshot key)
    case 0x2D: return 0xff63;      // Insert
    case 0x2E: return 0xffff;      // Delete
    case 0x2F: return 0xff6a;      // Help
    case 0x5B: return 0xffeb;      // Super_L
    case 0x5C: return 0xffec;      // Super_R
    case 0x5D: return 0xff67;      // Menu
    case 0x5F: return 0x1008ff2f;  // XF86Sleep
    case 0x6A: return 0xffaa;      // KP_Multiply
    case 0x6B: return 0xffab;      // KP_Add
    case 0x6C: return 0xffac;      // KP_Separator
    case 0x6D: return 0xffad;      // KP_Subtract
    case 0x6E: return 0xffae;      // KP_Decimal
    case 0x6F: return 0xffaf;      // KP_Divide
    case 0x90: return 0xff7f;      // Num_Lock
    case 0x91: return 0xff14;      // Scroll_Lock
    case 0xA0: return 0xffe1;      // Shift_L
    case 0xA1: return 0xffe2;      // Shift_R
    case 0xA2: return 0xffe3;      // Control_L
    case 0xA3: return 0xffe4;      // Control_R
    case 0xA4: return 0xffe9;      // Alt_L
    case 0xA5: return 0xffea;      // Alt_R
    case 0xA6: return 0x1008ff26;  // XF86Back
    case 0xA7: return 0x1008ff27;  // XF86Forward
    case 0xA8: return 0x1008ff29;  // XF86Refresh
    case 0xA9: return 0x1008ff28;  // XF86Stop
    case 0xAA: return 0x1008ff1b;  // XF86Search
    case 0xAB: return 0x1008ff30;  // XF86Favorites
    case 0xAC: return 0x1008ff18;  // XF86HomePage
    case 0xAD: return 0x1008ff12;  // XF86AudioMute
    case 0xAE: return 0x1008ff11;  // XF86AudioLowerVolume
    case 0xAF: return 0x1008ff13;  // XF86AudioRaiseVolume
    case 0xB0: return 0x1008ff17;  // XF86AudioNext
    case 0xB1: return 0x1008ff16;  // XF86AudioPrev
    case 0xB2: return 0x1008ff15;  // XF86AudioStop
    case 0xB3: return 0x1008ff14;  // XF86AudioPlay
    case 0xB4: return 0x1008ff19;  // XF86Mail
    case 0xB5: return 0x1008ff32;  // XF86AudioMedia
    case 0xB6: return 0x1008ff33;  // XF86MyComputer
    case 0xB7: return 0x1008ff1d;  // XF86Calculator
    case 0xBA: return 0x003b;      // semicolon
    case 0xBB: return 0x003d;      // equal
    case 0xBC: return 0x002c;      // comma
    case 0xBD: return 0x002d;      // minus
    case 0xBE: return 0x002e;      // period
    case 0xBF: return 0x002f;      // slash
    case 0xC0: return 0x0060;      // grave
    case 0xDB: return 0x005b;      // bracketleft
    case 0xDC: return 0x005c;      // backslash
    case 0xDD: return 0x005d;      // bracketright
    case 0xDE: return 0x0027;      // apostrophe
    case 0xE2: return 0x003c;      // less (the extra key of 102-key keyboards)
    default: return 0;
  }
}

}  // namespace mrv
