#pragma once
// The in-memory INI file that the catalogue and the environment definition file are read
// into: read whole by fixed text rules, changed in memory, written back whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/codepage.h"

namespace mrv {

/// Sections of lines. A line is "key=value" (key and value trimmed) or a keyless line kept as
/// read. Section and key names compare case-blind; when a name occurs more than once, lookups,
/// replacement and erasure address its last occurrence.
class IniFile {
 public:
  explicit IniFile(const CodePage& cp = CodePage::Current());

  /// Parses bytes: lines end at CR LF, CR or LF; a NUL ends the text; lines are trimmed of
  /// codes up to 32; empty and ";" lines are skipped; "[name]" starts a section; lines before
  /// the first section are ignored. Any input is accepted, in linear time.
  static IniFile Parse(std::string_view bytes, const CodePage& cp = CodePage::Current());
  /// Parses the file at path and remembers path for UpdateFile. A missing file gives an empty
  /// INI; a file that exists but cannot be read throws MrvError "ファイル %s を開けません".
  static IniFile Load(const std::string& path, const CodePage& cp = CodePage::Current());

  const std::string& path() const { return path_; }
  void set_path(std::string path) { path_ = std::move(path); }
  /// A file that could not be read must never be replaced by what little is in memory:
  /// while protected, UpdateFile fails with its usual message and writes nothing.
  void set_write_protected(bool on) { write_protected_ = on; }

  /// Every section name in file order, repeated names included.
  std::vector<std::string> ReadSections() const;
  /// True when the section exists and holds at least one line.
  bool SectionExists(std::string_view section) const;
  /// The value of key in section, or def when either is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def = {}) const;
  /// True when the sections' names are all different (case-blind): then every name
  /// addresses its own section, and the By-position readers below answer as the by-name ones.
  bool NamesAreUnique() const { return index_.size() == sections_.size(); }
  size_t SectionCount() const { return sections_.size(); }
  const std::string& SectionNameAt(size_t pos) const { return sections_[pos].name; }
  /// ReadStringIfExists for the section at position pos.
  std::string ReadStringIfExistsAt(size_t pos, std::string_view key) const;
  /// ReadString when SectionExists, else empty: the two in one lookup.
  std::string ReadStringIfExists(std::string_view section, std::string_view key) const;
  /// In memory: replaces the key's line in place, else appends it to the section, appending
  /// a missing section at the end. Key and value are single-line texts, the key without "=".
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  /// In memory: removes the section with all its lines; a missing section is ignored.
  void EraseSection(std::string_view section);
  /// The section's lines as stored ("key=value" or keyless); empty when it is missing. The
  /// reference holds until the INI is changed.
  const std::vector<std::string>& ReadSectionValues(std::string_view section) const;

  /// The whole-file form: per section "[name]", its lines, an empty line; CR LF line ends.
  std::string Serialize() const;
  /// Replaces the file at path() with Serialize(), atomically: on failure the old file stays
  /// as it was and MrvError "ファイル %s を作成できません" (%s = the path) is thrown. Text
  /// that parsed up to a NUL is never written back (the bytes after the NUL would be lost):
  /// the same message, with a second line that names the NUL as the reason.
  void UpdateFile() const;
  /// True when the text parsed had a NUL, so that what followed it is not in memory.
  bool ends_at_nul() const { return ends_at_nul_; }

 private:
  using KeyIndex = std::unordered_map<std::string, size_t>;  ///< folded key -> its last line
  struct Section {
    Section() = default;
    explicit Section(std::string n) : name(std::move(n)) {}
    Section(const Section& o);
    Section& operator=(const Section& o);
    Section(Section&&) = default;
    Section& operator=(Section&&) = default;
    std::string name;
    std::vector<std::string> lines;
    /// Built only for long sections: a short one is searched from its end, which costs less
    /// than an index per section when a file holds huge numbers of them.
    std::unique_ptr<KeyIndex> keys;
  };
  /// The sections by folded name, last occurrence: open addressing over positions in
  /// sections_, with no string of its own (a huge catalogue costs 8 bytes a slot).
  class NameIndex {
   public:
    void Clear() {
      slots_.clear();
      used_ = 0;
    }
    size_t size() const { return used_; }
    /// Makes name (the name of sections[pos]) address pos.
    void Put(const std::vector<Section>& sections, size_t pos, const CodePage& cp);
    /// The position name addresses, or npos.
    size_t Get(const std::vector<Section>& sections, std::string_view name,
               const CodePage& cp) const;
    void Reserve(size_t count);

   private:
    struct Slot {
      uint32_t hash = 0;
      uint32_t pos = 0;  ///< position + 1; 0 is empty
    };
    void Grow();
    std::vector<Slot> slots_;
    size_t used_ = 0;
  };
  const Section* Find(std::string_view section) const;
  size_t FindKey(const Section& s, std::string_view key) const;
  void AddLine(Section& s, std::string line, size_t key_len);
  void Reindex();

  CodePage cp_;
  std::string path_;
  bool write_protected_ = false;
  bool ends_at_nul_ = false;
  std::vector<Section> sections_;
  NameIndex index_;
};

}  // namespace mrv
