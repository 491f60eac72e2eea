// Key texts of the hot-key settings: never crashes, and a text parsed, written and parsed again
// gives the same code (writing the parsed code and writing that again gives the same text).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/shortcut_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  mrv::ShortCut code = mrv::ShortcutFromText(text, nullptr);
  std::string written = mrv::ShortcutText(code, nullptr);
  mrv::ShortCut again = mrv::ShortcutFromText(written, nullptr);
  if (again != code) std::abort();
  if (mrv::ShortcutText(again, nullptr) != written) std::abort();
  // Any code, not only parsed ones: its text reads back as the same key and modifiers, except
  // the keypad digits, which read back as the main digits, and keys without a name.
  if (size >= 2) {
    mrv::ShortCut raw = static_cast<mrv::ShortCut>(data[0] | (data[1] << 8));
    std::string raw_text = mrv::ShortcutText(raw, nullptr);
    mrv::ShortCut back = mrv::ShortcutFromText(raw_text, nullptr);
    if (!raw_text.empty()) {
      unsigned vk = raw & 0xFF;
      if (vk >= 0x60 && vk <= 0x69) vk -= 0x30;
      mrv::ShortCut expected = static_cast<mrv::ShortCut>(
          (raw & (mrv::kShortCutShift | mrv::kShortCutCtrl | mrv::kShortCutAlt)) | vk);
      if (back != expected) std::abort();
    } else if (back != 0) {
      std::abort();
    }
  }
  return 0;
}
