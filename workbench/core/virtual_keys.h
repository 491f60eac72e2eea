#pragma once
// The virtual-key codes that key combinations are stored with, mapped to X11 key symbols. The
// keyboard keys whose code depends on the layout (punctuation) map as on a US keyboard.

#include <cstdint>

namespace mrv {

/// The key symbol of virtual-key code vk (0 to 255): letters (lower-case symbols), digits,
/// keypad, F1 to F24, navigation, editing, modifier, lock, punctuation, Japanese input and
/// media keys; 0 for a code that names no key here.
std::uint32_t KeysymOfVirtualKey(unsigned vk);

}  // namespace mrv
