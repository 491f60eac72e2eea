#pragma once
// The virtual-key codes that key combinations are stored with, mapped to X11 key symbols. The
// keyboard keys whose code depends on the layout (punctuation) map as on a US keyboard.

#include <cstdint>

namespace mrv {

/// The key symbol of virtual-key code vk (0 to 255): letters (lower-case symbols), digits,
/// keypad, F1 to F24, navigation, editing, modifier, lock, punctuation, Japanese input and
/// media keys; 0 for a code that names no key here.
std::uint32_t KeysymOfVirtualKey(unsigned vk);

/// The virtual-key code of key symbol sym, the inverse of KeysymOfVirtualKey: upper- and
/// lower-case letters give the same code, the keypad's navigation symbols (Num Lock off) give
/// the navigation keys, ISO_Left_Tab gives Tab, a symbol of two codes gives the common one
/// (Print: the snapshot key; Shift_L: Shift). 0 for a symbol that no code maps to.
unsigned VirtualKeyOfKeysym(std::uint32_t sym);

}  // namespace mrv
