#pragma once
// The user's part of the registry (HKEY_CURRENT_USER), kept in a REGEDIT4 file, used the way
// the settings code of the original used its registry object: open a key, read and write its
// values, close it. Every read sees the file as it is now; every change locks the file, reads
// it again (so a second instance's changes are kept), applies the change and replaces the file
// atomically.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/regedit_file.h"

namespace mrv {

/// Value types as the settings code sees them.
enum class RegDataType { Unknown, String, ExpandString, Integer, Binary };

class RegistryStore {
 public:
  /// $XDG_CONFIG_HOME/Fenwarde/Morvane.reg (~/.config when XDG_CONFIG_HOME is unset or not
  /// absolute), or the path set by OverrideDefaultPath.
  static std::string DefaultPath();
  /// Points DefaultPath() at another file (tests); an empty path restores the default.
  static void OverrideDefaultPath(const std::string& path);

  /// The store at DefaultPath().
  RegistryStore();
  /// The store at file_path; its folder is created (0700) at the first write.
  explicit RegistryStore(std::string file_path);

  /// Commits an update still open (see BeginUpdate), ignoring its failure.
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;
  /// The moved-from store has no update open.
  RegistryStore(RegistryStore&& other) noexcept;

  const std::string& file_path() const { return path_; }

  /// Groups the changes that follow into one replacement of the file: the lock is taken and
  /// the file read once now, written once at CommitUpdate (a save of many values then costs one
  /// synced write, not one per value). Reads in between see the pending changes. Nests.
  void BeginUpdate();
  /// Writes the grouped changes. When the file cannot be written nothing of the group is
  /// stored and MrvError "'name' の設定に失敗しました" names the group's first written value.
  void CommitUpdate();

  /// Opens key: absolute when it starts with "\", else relative to the open key. Without
  /// can_create only an existing key opens; with it a missing key is created (and written)
  /// with the keys above it. False when the key does not open; the open key is unchanged then.
  bool OpenKey(const std::string& key, bool can_create);
  /// Back to the root (HKEY_CURRENT_USER).
  void CloseKey();
  /// The open key as "\SOFTWARE\..." ("" for the root).
  std::string CurrentPath() const;
  /// True when the key exists (path as for OpenKey).
  bool KeyExists(const std::string& key);
  /// Removes the key with all its subkeys and values. False when it does not exist or the
  /// file cannot be written.
  bool DeleteKey(const std::string& key);
  /// Names of the open key's direct subkeys.
  std::vector<std::string> GetKeyNames();

  /// True when the open key holds a value of that name (compared without regard to case).
  bool ValueExists(const std::string& name);
  /// Names of the open key's values in file order.
  std::vector<std::string> GetValueNames();
  /// The value's type; nullopt when it does not exist.
  std::optional<RegDataType> GetDataType(const std::string& name);
  /// Size of the value's data in bytes (a text counts its terminating NUL); -1 when absent.
  int GetDataSize(const std::string& name);

  /// A text or expandable text (unexpanded), up to its first NUL. A missing or empty value
  /// gives "". Another type: MrvError "'name' のデータ型が不正です".
  std::string ReadString(const std::string& name);
  /// A 32-bit integer. Missing, or data longer than four bytes: MrvError "'name' の取得に
  /// 失敗しました"; then another type than an integer: "'name' のデータ型が不正です". Shorter
  /// integer data is taken low byte first.
  int32_t ReadInteger(const std::string& name);
  /// ReadInteger(name) != 0.
  bool ReadBool(const std::string& name);
  /// Data of a binary (or unknown-type) value. Missing: "'name' の取得に失敗しました";
  /// another type: "'name' のデータ型が不正です".
  std::string ReadBinaryData(const std::string& name);
  /// Data and raw type number of any value; nullopt when it does not exist.
  std::optional<RegValue> ReadRaw(const std::string& name);

  /// Writes a text (REG_SZ). Any failure: MrvError "'name' の設定に失敗しました".
  void WriteString(const std::string& name, const std::string& value);
  /// Writes an expandable text (REG_EXPAND_SZ); failures as WriteString.
  void WriteExpandString(const std::string& name, const std::string& value);
  /// Writes a 32-bit integer (REG_DWORD); failures as WriteString.
  void WriteInteger(const std::string& name, int32_t value);
  /// WriteInteger(name, value ? 1 : 0).
  void WriteBool(const std::string& name, bool value);
  /// Writes binary data (REG_BINARY); failures as WriteString.
  void WriteBinaryData(const std::string& name, const std::string& data);
  /// Writes data of any type number; failures as WriteString.
  void WriteRaw(const std::string& name, uint32_t type, const std::string& data);
  /// Removes a value of the open key; false when absent or the file cannot be written.
  bool DeleteValue(const std::string& name);

  /// True when a change may replace the file: it is absent, blank, or a REGEDIT4 file. A file
  /// of another kind is read as far as it goes but never overwritten.
  bool Writable();

 private:
  enum class Change { None, Done, Refused };
  template <typename F>
  bool Modify(F&& change);
  const RegeditFile& Load();
  std::vector<std::string> Resolve(const std::string& key) const;
  void SetValueOrThrow(const RegValue& v);

  bool FinishUpdate();

  std::string path_;
  std::vector<std::string> current_;
  int update_depth_ = 0;
  int update_lock_ = -1;
  bool update_ok_ = false;
  bool update_dirty_ = false;
  std::string update_name_;  ///< components below HKEY_CURRENT_USER
  RegeditFile doc_;
  bool loaded_ = false;
  bool readable_ = true;
  bool writable_ = true;
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime_ns = 0;
    bool operator==(const Stamp&) const = default;
  } stamp_;
};

}  // namespace mrv
