/*
 * Decides which hot-key service callers get and provides the recorder that tests put in its place.
 * Each recorder remembers the service it displaced and restores it when destroyed, so nested
 * recorders must go in reverse order of their creation.
 */
#include "platform/hot_keys.h"

#include "platform/hot_keys_x11.h"

namespace mrv {

namespace {

HotKeys* g_current = nullptr;

// Stands in where the desktop offers no hot keys: every registration fails.
class NoHotKeys : public HotKeys {
 public:
  bool Register(int, unsigned, unsigned) override { return false; }
  void Unregister(int) override {}
  void SetHandler(std::function<void(int)>) override {}
};

}  // namespace

HotKeys& HotKeys::Current() {
  static NoHotKeys none;
  if (g_current) return *g_current;
  if (HotKeys* desktop = X11HotKeysOfSession()) return *desktop;
  return none;
}

void HotKeys::SetCurrent(HotKeys* service) { g_current = service; }

RecordingHotKeys::RecordingHotKeys() : previous_(g_current) { SetCurrent(this); }

RecordingHotKeys::~RecordingHotKeys() { SetCurrent(previous_); }

bool RecordingHotKeys::Register(int id, unsigned modifiers, unsigned virtual_key) {
  calls.push_back({Call::Kind::Register, id, modifiers, virtual_key});
  const std::pair<unsigned, unsigned> combination{modifiers, virtual_key};
  if (virtual_key == 0 || refused.count(combination)) return false;
  // Skipping id itself lets it register its own combination again: if 1 holds {2, 65}, 1 succeeds
  // and 2 is refused.
  for (const auto& [other, held] : registered)
    if (other != id && held == combination) return false;
  registered[id] = combination;
  return true;
}

void RecordingHotKeys::Unregister(int id) {
  calls.push_back({Call::Kind::Unregister, id, 0, 0});
  registered.erase(id);
}

void RecordingHotKeys::Press(int id) {
  if (handler_) handler_(id);
}

}  // namespace mrv
