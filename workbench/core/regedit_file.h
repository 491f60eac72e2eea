#pragma once
// The REGEDIT4 text form of registry keys and values: the file that holds the user's part of
// the registry here, and the form a settings export of the original platform has. Parsing and
// writing are pure; lines this reader does not understand are kept verbatim so that a rewrite
// never drops what a file held.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/codepage.h"

namespace mrv {

/// Registry value types, numbered as the original platform numbers them.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

/// One value: its name (empty for the default value "@"), type and data bytes as the registry
/// holds them: text types include their terminating NUL, a 32-bit integer is 4 bytes, low
/// byte first.
struct RegValue {
  std::string name;
  uint32_t type = kRegSz;
  std::string data;
  bool operator==(const RegValue&) const = default;
};

/// One item of a section's body: a value, or physical lines that are not a readable value
/// (comments, hand-edited or truncated lines), kept as they were.
struct RegEntry {
  std::optional<RegValue> value;
  std::vector<std::string> raw_lines;  ///< without line ends; empty for a value
  bool operator==(const RegEntry&) const = default;
};

/// A key with its values, or (path empty) lines that belong to no key: those before the first
/// key and those from an unreadable key header up to the next readable one.
struct RegSection {
  std::vector<std::string> path;  ///< components, root first: "HKEY_CURRENT_USER", "SOFTWARE"...
  std::vector<RegEntry> entries;
  bool operator==(const RegSection&) const = default;
};

/// A parsed REGEDIT4 file. Key and value names compare without regard to case (single-byte
/// letters only; a multibyte character of the code page compares exactly). A key given twice
/// is merged into its first section and a value given twice keeps its first place and its last
/// data, as an import would leave them.
class RegeditFile {
 public:
  explicit RegeditFile(const CodePage& cp = CodePage::Current());

  /// Reads bytes in the code page as far as they are valid; never fails. Lines are split at
  /// LF, one CR before it dropped.
  static RegeditFile Parse(std::string_view bytes, const CodePage& cp = CodePage::Current());
  /// The file text: "REGEDIT4", then every section with a blank line before it, CR LF line ends.
  /// Texts are written as "text" where that form reads back the same, otherwise as hex(1):;
  /// integers as dword:, other types as hex: or hex(N):.
  std::string Write() const;

  /// True when the first line is "REGEDIT4" (after an optional UTF-8 byte-order mark).
  bool has_header() const { return has_header_; }
  const std::vector<RegSection>& sections() const { return sections_; }

  /// Splits "A\B\C" at single-byte backslashes into components; empty components are dropped.
  std::vector<std::string> SplitPath(std::string_view path) const;
  /// Names equal without regard to single-byte letter case.
  bool NamesEqual(std::string_view a, std::string_view b) const;
  /// True when a value of this name can be written so that it reads back as the same name.
  bool CanWriteValueName(std::string_view name) const;
  /// True when every component can be written in a key header and read back unchanged.
  bool CanWriteKeyPath(const std::vector<std::string>& path) const;

  /// True when the key has a section of its own or lies above one.
  bool KeyExists(const std::vector<std::string>& path) const;
  /// Adds an empty section for the key unless it exists. False when the path cannot be written.
  bool CreateKey(const std::vector<std::string>& path);
  /// Removes the key and every key below it; false when there was none.
  bool DeleteKey(const std::vector<std::string>& path);
  /// The value of that name in the key, or nullptr.
  const RegValue* FindValue(const std::vector<std::string>& path, std::string_view name) const;
  /// Replaces the data and type of the value of that name (keeping its place and spelling) or
  /// appends it, creating the key's section. False when the name or path cannot be written.
  bool SetValue(const std::vector<std::string>& path, const RegValue& value);
  /// Removes the value; false when there was none.
  bool DeleteValue(const std::vector<std::string>& path, std::string_view name);
  /// Names of the key's values in file order.
  std::vector<std::string> ValueNames(const std::vector<std::string>& path) const;
  /// Names of the key's direct subkeys in file order (first spelling of each).
  std::vector<std::string> SubkeyNames(const std::vector<std::string>& path) const;

 private:
  bool PathsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) const;
  bool IsUnder(const std::vector<std::string>& path, const std::vector<std::string>& top) const;
  RegSection* FindSection(const std::vector<std::string>& path);
  const RegSection* FindSection(const std::vector<std::string>& path) const;
  void WriteValue(const RegValue& v, std::string& out) const;
  std::string Quote(std::string_view text) const;
  bool TextFitsQuotes(std::string_view text) const;

  // Lookups of keys and values, built at the first lookup and kept up by changes (a deletion
  // drops it), so that a batch of writes costs linear time.
  struct Index {
    std::unordered_map<std::string, size_t> sections;             ///< folded path -> first section
    std::vector<std::unordered_map<std::string, size_t>> values;  ///< folded name -> entry
  };
  std::string FoldName(std::string_view name) const;
  std::string FoldPath(const std::vector<std::string>& path) const;
  Index& Indexed() const;
  void IndexSection(size_t i) const;

  CodePage cp_;
  bool has_header_ = false;
  bool has_bom_ = false;
  std::vector<RegSection> sections_;
  /// Never shared: a copy builds its own at its first lookup.
  struct IndexHolder {
    IndexHolder() = default;
    IndexHolder(const IndexHolder&) {}
    IndexHolder& operator=(const IndexHolder&) {
      p.reset();
      return *this;
    }
    IndexHolder(IndexHolder&&) = default;
    IndexHolder& operator=(IndexHolder&&) = default;
    std::unique_ptr<Index> p;
  };
  mutable IndexHolder index_;

  friend class RegeditParser;
};

}  // namespace mrv
