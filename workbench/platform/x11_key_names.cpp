#include "platform/x11_key_names.h"

#include <X11/Xlib.h>

#include <array>
#include <string>

#include "core/virtual_keys.h"

namespace mrv {
namespace {

class X11Names : public KeyLayoutNames {
 public:
  // Reading a key text compares it with every code's name, so the names are looked up once.
  X11Names() {
    for (unsigned vk = 0; vk < names_.size(); ++vk) {
      std::uint32_t sym = KeysymOfVirtualKey(vk);
      if (sym == 0) continue;
      if (const char* name = XKeysymToString(static_cast<KeySym>(sym))) names_[vk] = name;
    }
  }
  std::string Name(unsigned vk) const override {
    return vk < names_.size() ? names_[vk] : std::string();
  }

 private:
  std::array<std::string, 256> names_;
};

}  // namespace

const KeyLayoutNames& X11KeyLayoutNames() {
  static const X11Names names;
  return names;
}

}  // namespace mrv
