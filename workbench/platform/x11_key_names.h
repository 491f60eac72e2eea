#pragma once
// The keyboard layout's names of the keys outside the fixed key-name table, from X11: the name
// of the key symbol that the virtual-key code maps to.

#include "core/shortcut_text.h"

namespace mrv {

/// Names by XKeysymToString of KeysymOfVirtualKey ("KP_Multiply", "Pause", "semicolon",
/// "XF86AudioMute"); no name for a code without a symbol. Needs no display connection, so
/// names do not change with the session. Install with SetKeyLayoutNames at start-up.
const KeyLayoutNames& X11KeyLayoutNames();

}  // namespace mrv
