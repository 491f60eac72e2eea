#include "platform/registry_settings_key.h"

namespace mrv {
namespace {

// Until the registry store is in place the key reads as missing and cannot be created, so a
// load keeps the defaults and a save writes nothing.
class AbsentSettingsKey : public SettingsKey {
 public:
  bool Open(bool) override { return false; }
  void Close() override {}
  bool ValueExists(std::string_view) override { return false; }
  std::string ReadString(std::string_view) override { return {}; }
  bool ReadBool(std::string_view) override { return false; }
  void WriteString(std::string_view, const std::string&) override {}
  void WriteBool(std::string_view, bool) override {}
};

}  // namespace

std::unique_ptr<SettingsKey> MakeRegistrySettingsKey(const std::string&) {
  return std::make_unique<AbsentSettingsKey>();
}

}  // namespace mrv
