#include "core/virtual_keys.h"

#include <algorithm>
#include <iterator>

namespace mrv {
namespace {

struct KeyRow {
  unsigned vk;
  std::uint32_t sym;
};

// Symbol values are X11's (keysymdef.h, XF86keysym.h), written out so core needs no X header;
// the platform tests compare them with the headers. Sorted by code.
constexpr KeyRow kKeys[] = {
    {0x08, 0xff08},      // BackSpace
    {0x09, 0xff09},      // Tab
    {0x0C, 0xff0b},      // Clear
    {0x0D, 0xff0d},      // Return
    {0x10, 0xffe1},      // Shift_L
    {0x11, 0xffe3},      // Control_L
    {0x12, 0xffe9},      // Alt_L
    {0x13, 0xff13},      // Pause
    {0x14, 0xffe5},      // Caps_Lock
    {0x15, 0xff27},      // Hiragana_Katakana
    {0x19, 0xff21},      // Kanji
    {0x1B, 0xff1b},      // Escape
    {0x1C, 0xff23},      // Henkan
    {0x1D, 0xff22},      // Muhenkan
    {0x20, 0x0020},      // space
    {0x21, 0xff55},      // Prior
    {0x22, 0xff56},      // Next
    {0x23, 0xff57},      // End
    {0x24, 0xff50},      // Home
    {0x25, 0xff51},      // Left
    {0x26, 0xff52},      // Up
    {0x27, 0xff53},      // Right
    {0x28, 0xff54},      // Down
    {0x29, 0xff60},      // Select
    {0x2A, 0xff61},      // Print
    {0x2B, 0xff62},      // Execute
    {0x2C, 0xff61},      // Print (the snapshot key)
    {0x2D, 0xff63},      // Insert
    {0x2E, 0xffff},      // Delete
    {0x2F, 0xff6a},      // Help
    {0x5B, 0xffeb},      // Super_L
    {0x5C, 0xffec},      // Super_R
    {0x5D, 0xff67},      // Menu
    {0x5F, 0x1008ff2f},  // XF86Sleep
    {0x6A, 0xffaa},      // KP_Multiply
    {0x6B, 0xffab},      // KP_Add
    {0x6C, 0xffac},      // KP_Separator
    {0x6D, 0xffad},      // KP_Subtract
    {0x6E, 0xffae},      // KP_Decimal
    {0x6F, 0xffaf},      // KP_Divide
    {0x90, 0xff7f},      // Num_Lock
    {0x91, 0xff14},      // Scroll_Lock
    {0xA0, 0xffe1},      // Shift_L
    {0xA1, 0xffe2},      // Shift_R
    {0xA2, 0xffe3},      // Control_L
    {0xA3, 0xffe4},      // Control_R
    {0xA4, 0xffe9},      // Alt_L
    {0xA5, 0xffea},      // Alt_R
    {0xA6, 0x1008ff26},  // XF86Back
    {0xA7, 0x1008ff27},  // XF86Forward
    {0xA8, 0x1008ff29},  // XF86Refresh
    {0xA9, 0x1008ff28},  // XF86Stop
    {0xAA, 0x1008ff1b},  // XF86Search
    {0xAB, 0x1008ff30},  // XF86Favorites
    {0xAC, 0x1008ff18},  // XF86HomePage
    {0xAD, 0x1008ff12},  // XF86AudioMute
    {0xAE, 0x1008ff11},  // XF86AudioLowerVolume
    {0xAF, 0x1008ff13},  // XF86AudioRaiseVolume
    {0xB0, 0x1008ff17},  // XF86AudioNext
    {0xB1, 0x1008ff16},  // XF86AudioPrev
    {0xB2, 0x1008ff15},  // XF86AudioStop
    {0xB3, 0x1008ff14},  // XF86AudioPlay
    {0xB4, 0x1008ff19},  // XF86Mail
    {0xB5, 0x1008ff32},  // XF86AudioMedia
    {0xB6, 0x1008ff33},  // XF86MyComputer
    {0xB7, 0x1008ff1d},  // XF86Calculator
    {0xBA, 0x003b},      // semicolon
    {0xBB, 0x003d},      // equal
    {0xBC, 0x002c},      // comma
    {0xBD, 0x002d},      // minus
    {0xBE, 0x002e},      // period
    {0xBF, 0x002f},      // slash
    {0xC0, 0x0060},      // grave
    {0xDB, 0x005b},      // bracketleft
    {0xDC, 0x005c},      // backslash
    {0xDD, 0x005d},      // bracketright
    {0xDE, 0x0027},      // apostrophe
    {0xE2, 0x003c},      // less (the extra key of 102-key keyboards)
};

}  // namespace

std::uint32_t KeysymOfVirtualKey(unsigned vk) {
  if (vk >= 0x30 && vk <= 0x39) return vk;                    // 0-9
  if (vk >= 0x41 && vk <= 0x5A) return vk + 0x20;             // a-z
  if (vk >= 0x60 && vk <= 0x69) return 0xffb0 + (vk - 0x60);  // KP_0-KP_9
  if (vk >= 0x70 && vk <= 0x87) return 0xffbe + (vk - 0x70);  // F1-F24
  auto it = std::lower_bound(std::begin(kKeys), std::end(kKeys), vk,
                             [](const KeyRow& row, unsigned code) { return row.vk < code; });
  return (it != std::end(kKeys) && it->vk == vk) ? it->sym : 0;
}

unsigned VirtualKeyOfKeysym(std::uint32_t sym) {
  if (sym >= 0x30 && sym <= 0x39) return sym;
  if (sym >= 0x41 && sym <= 0x5A) return sym;
  if (sym >= 0x61 && sym <= 0x7A) return sym - 0x20;
  if (sym >= 0xffb0 && sym <= 0xffb9) return 0x60 + (sym - 0xffb0);
  if (sym >= 0xffbe && sym <= 0xffbe + 23) return 0x70 + (sym - 0xffbe);
  // Symbols that only this direction knows, and the ones that two codes share.
  static constexpr KeyRow kExtra[] = {
      {0x0D, 0xff8d},  // KP_Enter
      {0x24, 0xff95},  // KP_Home
      {0x25, 0xff96},  // KP_Left
      {0x26, 0xff97},  // KP_Up
      {0x27, 0xff98},  // KP_Right
      {0x28, 0xff99},  // KP_Down
      {0x21, 0xff9a},  // KP_Prior
      {0x22, 0xff9b},  // KP_Next
      {0x23, 0xff9c},  // KP_End
      {0x0C, 0xff9d},  // KP_Begin
      {0x2D, 0xff9e},  // KP_Insert
      {0x2E, 0xff9f},  // KP_Delete
      {0x20, 0xff80},  // KP_Space
      {0x09, 0xff89},  // KP_Tab
      {0x09, 0xfe20},  // ISO_Left_Tab (Shift+Tab)
      {0x2C, 0xff61},  // Print: the snapshot key, not the rare print key
  };
  for (const KeyRow& row : kExtra)
    if (row.sym == sym) return row.vk;
  // The first row with the symbol: the generic code where a left and a right key share one.
  for (const KeyRow& row : kKeys)
    if (row.sym == sym) return row.vk;
  return 0;
}

}  // namespace mrv
