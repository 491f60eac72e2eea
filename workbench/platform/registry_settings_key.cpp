/*
 * Lets the settings load and save work on a registry store through the SettingsKey interface. Each
 * object owns one RegistryStore and forwards its calls to it, with the key path fixed to
 * kSettingsKeyPath; callers get the object only through the factory at the end.
 */
#include "platform/registry_settings_key.h"

#include "platform/registry_store.h"

namespace mrv {
namespace {

class RegistrySettingsKey : public SettingsKey {
 public:
  // The store is chosen once, here: an empty path takes the default constructor and is not passed
  // on as a file name.
  explicit RegistrySettingsKey(const std::string& store_path)
      : store_(store_path.empty() ? RegistryStore() : RegistryStore(store_path)) {}

  bool Open(bool create) override { return store_.OpenKey(std::string(kSettingsKeyPath), create); }
  void Close() override { store_.CloseKey(); }
  // A string_view need not end in a NUL, so names are copied into a std::string for the store.
  bool ValueExists(std::string_view name) override { return store_.ValueExists(std::string(name)); }
  std::string ReadString(std::string_view name) override {
    return store_.ReadString(std::string(name));
  }
  bool ReadBool(std::string_view name) override { return store_.ReadBool(std::string(name)); }
  void WriteString(std::string_view name, const std::string& value) override {
    store_.WriteString(std::string(name), value);
  }
  void WriteBool(std::string_view name, bool value) override {
    store_.WriteBool(std::string(name), value);
  }
  int32_t ReadInteger(std::string_view name) override {
    return store_.ReadInteger(std::string(name));
  }
  void WriteInteger(std::string_view name, int32_t value) override {
    store_.WriteInteger(std::string(name), value);
  }

 private:
  RegistryStore store_;
};

}  // namespace

std::unique_ptr<SettingsKey> MakeRegistrySettingsKey(const std::string& store_path) {
  return std::make_unique<RegistrySettingsKey>(store_path);
}

}  // namespace mrv
