#pragma once
// System-wide hot keys: a key combination registered under an identifier reports each press
// to one handler on the user-interface thread, whichever window has the focus.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace mrv {

/// Modifier bits of a registration, as the hot-key settings split them.
inline constexpr unsigned kHotKeyModAlt = 0x1;
inline constexpr unsigned kHotKeyModControl = 0x2;
inline constexpr unsigned kHotKeyModShift = 0x4;

/// Abstract so tests can record registrations and refuse chosen combinations.
class HotKeys {
 public:
  virtual ~HotKeys() = default;

  /// Registers id for modifiers (kHotKeyMod* bits) and virtual-key code virtual_key. False
  /// when the combination cannot be had: taken by another program or by another id of ours,
  /// kept by the desktop for itself (a console switch), or a code with no key on this keyboard.
  virtual bool Register(int id, unsigned modifiers, unsigned virtual_key) = 0;
  /// Releases id; nothing when it is not registered.
  virtual void Unregister(int id) = 0;
  /// The handler that receives the id of every press (replaces the previous one).
  virtual void SetHandler(std::function<void(int id)> handler) = 0;
  /// The desktop's time stamp of the press being handled (for the activation request), 0
  /// when it has none.
  virtual std::uint32_t LastPressTime() const { return 0; }

  /// The service in use: one a test installed, else the X11 grabs on an X11 session, else
  /// one that refuses every registration.
  static HotKeys& Current();
  /// Installs a service (not owned); nullptr restores the default.
  static void SetCurrent(HotKeys* service);
};

/// The key symbol at the first level (no Shift, no lock) of X key code keycode on this
/// session's keyboard; 0 without an X11 session or when the key has none.
std::uint32_t BaseKeysymOfKeyCode(unsigned keycode);

/// For tests: records every call, refuses the combinations in refused, and delivers presses
/// through Press. Installs itself while alive.
class RecordingHotKeys : public HotKeys {
 public:
  RecordingHotKeys();
  ~RecordingHotKeys() override;

  bool Register(int id, unsigned modifiers, unsigned virtual_key) override;
  void Unregister(int id) override;
  void SetHandler(std::function<void(int id)> handler) override { handler_ = std::move(handler); }
  /// A press of id, as the desktop would deliver it.
  void Press(int id);

  struct Call {
    enum class Kind { Register, Unregister } kind;
    int id = 0;
    unsigned modifiers = 0;
    unsigned virtual_key = 0;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;                                  ///< every call, in order
  std::set<std::pair<unsigned, unsigned>> refused;          ///< {modifiers, virtual_key} to refuse
  std::map<int, std::pair<unsigned, unsigned>> registered;  ///< what is held now, by id

 private:
  HotKeys* previous_;
  std::function<void(int)> handler_;
};

}  // namespace mrv
