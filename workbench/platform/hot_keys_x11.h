#pragma once
// The hot keys of an X11 session: passive key grabs on the root window over Qt's xcb
// connection. Only hot_keys.cpp chooses it.

namespace mrv {

class HotKeys;

/// The service of the running X11 session (created with the first call, gone with the
/// application object); nullptr when the application does not run on X11.
HotKeys* X11HotKeysOfSession();

}  // namespace mrv
