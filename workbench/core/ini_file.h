#pragma once
// The in-memory INI file that the catalogue and the environment definition file are read
// into: read whole by fixed text rules, changed in memory, written back whole.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/codepage.h"

namespace mrv {

class IniFile;

/// A section of an IniFile: where its name lies in the text and where its lines begin.
struct IniSectionRecord {
  uint32_t name = 0;   ///< offset of the name in the text
  uint32_t first = 0;  ///< its first line; its lines run to the next section's first
};

/// The section names of an INI at one moment, in file order, repeated names included: four
/// bytes a name, the text shared with the INI's own (later changes of the INI do not show).
class SectionNames {
 public:
  SectionNames() = default;
  size_t size() const { return sections_ ? sections_->size() : 0; }
  bool empty() const { return size() == 0; }
  /// Name i; the view holds while the snapshot lives and its INI is not written to.
  std::string_view view(size_t i) const;
  std::string_view operator[](size_t i) const { return view(i); }

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator() = default;
    const_iterator(const SectionNames* names, size_t i) : names_(names), i_(i) {}
    std::string operator*() const { return std::string(names_->view(i_)); }
    std::string operator[](difference_type n) const {
      return std::string(names_->view(i_ + static_cast<size_t>(n)));
    }
    const_iterator& operator++() { return ++i_, *this; }
    const_iterator operator++(int) { return {names_, i_++}; }
    const_iterator& operator--() { return --i_, *this; }
    const_iterator operator--(int) { return {names_, i_--}; }
    const_iterator& operator+=(difference_type n) {
      i_ += static_cast<size_t>(n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      i_ -= static_cast<size_t>(n);
      return *this;
    }
    const_iterator operator+(difference_type n) const {
      return {names_, i_ + static_cast<size_t>(n)};
    }
    friend const_iterator operator+(difference_type n, const const_iterator& it) { return it + n; }
    const_iterator operator-(difference_type n) const {
      return {names_, i_ - static_cast<size_t>(n)};
    }
    difference_type operator-(const const_iterator& o) const {
      return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    auto operator<=>(const const_iterator& o) const { return i_ <=> o.i_; }

   private:
    const SectionNames* names_ = nullptr;
    size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  /// The names as strings of their own.
  std::vector<std::string> ToVector() const;
  friend bool operator==(const SectionNames& a, const SectionNames& b);
  friend bool operator==(const SectionNames& a, const std::vector<std::string>& b);

 private:
  friend class IniFile;
  std::shared_ptr<const std::string> text_;
  std::shared_ptr<const std::vector<IniSectionRecord>> sections_;  ///< shared with the INI
};

/// Sections of lines. A line is "key=value" (key and value trimmed) or a keyless line kept as
/// read. Section and key names compare case-blind; when a name occurs more than once, lookups,
/// replacement and erasure address its last occurrence.
class IniFile {
 public:
  explicit IniFile(const CodePage& cp = CodePage::Current());
  /// A copy has a text of its own: views of the original hold whatever the copy is given.
  IniFile(const IniFile& o);
  IniFile& operator=(const IniFile& o);
  IniFile(IniFile&&) = default;
  IniFile& operator=(IniFile&&) = default;

  /// Parses bytes: lines end at CR LF, CR or LF; a NUL ends the text; lines are trimmed of
  /// codes up to 32; empty and ";" lines are skipped; "[name]" starts a section; lines before
  /// the first section are ignored. Any input is accepted, in linear time; a text of 4 GiB or
  /// more throws MrvError "INI テキストが大きすぎます".
  static IniFile Parse(std::string_view bytes, const CodePage& cp = CodePage::Current());
  /// Parses the file at path and remembers path for UpdateFile. A missing file gives an empty
  /// INI; a file that exists but cannot be read (or is 4 GiB or more) throws MrvError
  /// "ファイル %s を開けません". The file's bytes are read once and parsed where they lie.
  static IniFile Load(const std::string& path, const CodePage& cp = CodePage::Current());

  const std::string& path() const { return path_; }
  void set_path(std::string path) { path_ = std::move(path); }
  /// A file that could not be read must never be replaced by what little is in memory:
  /// while protected, UpdateFile fails with its usual message and writes nothing.
  void set_write_protected(bool on) { write_protected_ = on; }

  /// Every section name in file order, repeated names included.
  std::vector<std::string> ReadSections() const;
  /// The same names as a compact snapshot.
  SectionNames Names() const;
  /// True when names are the section names as they are now, in order.
  bool NamesAre(const SectionNames& names) const;
  /// True when the section exists and holds at least one line.
  bool SectionExists(std::string_view section) const;
  /// The value of key in section, or def when either is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def = {}) const;
  /// True when the sections' names are all different (case-blind): then every name
  /// addresses its own section, and the By-position readers below answer as the by-name ones.
  bool NamesAreUnique() const { return index_.used == sections_->size(); }
  size_t SectionCount() const { return sections_->size(); }
  /// The name of the section at pos; the view holds until the INI is changed.
  std::string_view SectionNameAt(size_t pos) const { return Text((*sections_)[pos].name); }
  /// ReadStringIfExists for the section at position pos.
  std::string ReadStringIfExistsAt(size_t pos, std::string_view key) const;
  /// ReadString when SectionExists, else empty: the two in one lookup.
  std::string ReadStringIfExists(std::string_view section, std::string_view key) const;
  /// In memory: replaces the key's line in place, else appends it to the section, appending
  /// a missing section at the end. Key and value are single-line texts, the key without "=";
  /// a NUL ends each of the three texts, as it ends the text of a file.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  /// In memory: removes the section with all its lines; a missing section is ignored.
  void EraseSection(std::string_view section);
  /// The section's lines as stored ("key=value" or keyless); empty when it is missing. Made
  /// on demand and kept; the reference holds until the INI is changed, and for a section of
  /// more than 64 KiB of text only until the lines of another such section are asked for.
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
  // Every name and line is a NUL-ended text in one byte arena (the file's own bytes, each
  // line rewritten where it lies into its stored form); sections and lines are offsets into
  // it. Writes append to the arena, which is compacted when its garbage outgrows the live text.
  using Section = IniSectionRecord;
  struct Span {
    uint32_t name, first, count;
  };
  Span SpanOf(size_t pos) const {
    const std::vector<Section>& all = *sections_;
    const uint32_t end =
        pos + 1 < all.size() ? all[pos + 1].first : static_cast<uint32_t>(lines_.size());
    return Span{all[pos].name, all[pos].first, end - all[pos].first};
  }
  /// Open addressing over positions + 1 (0 is empty), for names or for a section's keys.
  struct Slots {
    std::vector<uint32_t> cells;
    size_t used = 0;
  };
  std::string_view Text(uint32_t offset) const;
  /// The key of a stored line: the text before its first "=", or npos for a keyless line.
  size_t KeyLength(uint32_t line) const;
  size_t FindSection(std::string_view name) const;
  void PutSection(size_t pos);
  void Reindex();
  size_t FindKey(size_t section, std::string_view key) const;
  const Slots* KeyIndex(size_t section) const;
  uint32_t Append(std::string_view a, std::string_view b = {}, std::string_view c = {});
  void AddLine(size_t section, uint32_t line);
  void Changed();
  void Compact();
  std::string ValueOf(size_t section, size_t k) const;
  /// nul: where the text's first NUL is, npos when there is none, or kFindNul.
  static IniFile ParseText(std::string text, const CodePage& cp, size_t nul);

  CodePage cp_;
  std::string path_;
  bool write_protected_ = false;
  bool ends_at_nul_ = false;
  std::shared_ptr<std::string> arena_;  ///< shared with SectionNames snapshots; only appended
  /// Shared with SectionNames snapshots: copied before a change while one holds it.
  std::shared_ptr<std::vector<Section>> sections_;
  std::vector<Section>& MutableSections();
  std::vector<uint32_t> lines_;  ///< offsets of the lines, section after section
  size_t live_bytes_ = 0;        ///< bytes of the arena that live texts use, NULs included
  Slots index_;                  ///< sections by folded name, last occurrence
  /// Key indexes of long sections (made when first looked up) and ReadSectionValues' lines,
  /// by section position; the values are dropped at every change.
  mutable std::unordered_map<uint32_t, Slots> keys_;
  mutable std::unordered_map<uint32_t, std::vector<std::string>> values_;
  /// The lines of the last big section asked for: big ones are not kept side by side.
  mutable std::vector<std::string> big_values_;
  mutable uint32_t big_section_ = std::numeric_limits<uint32_t>::max();
};

}  // namespace mrv
