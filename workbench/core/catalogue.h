#pragma once
// The project catalogue on the INI model: project entries, the environment choices, the
// project tree as data, where the catalogue file lives and the lookup by make file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/ini_file.h"
#include "core/path_rules.h"

namespace mrv {

/// One project: its section name and the five values of its section.
struct ProjectEntry {
  std::string name;
  std::string EnvSelect;
  std::string WorkFolder;
  std::string MakeFile;
  std::string MakeCmd;
  std::string BuildCmd;
};

/// The choice of no environment set, first in EnvChoiceList.
inline constexpr char kNoneChoice[] = "(None)";
/// "全て", the caption of the root that lists every project, in the code page.
std::string AllNodeCaption(const CodePage& cp = CodePage::Current());

/// The project of section name, its keys read in the order EnvSelect, WorkFolder, MakeFile,
/// MakeCmd, BuildCmd (missing keys read as ""); nothing when the section holds no line.
std::optional<ProjectEntry> ReadProjectEntry(const IniFile& catalogue, std::string_view name);
/// Writes the five keys in that order under entry.name (a new name appends a new section; the
/// section of a former name stays) and then UpdateFile; the caller refreshes its SectionList.
/// Throws MrvError when the file cannot be written; memory keeps the change.
void WriteProjectEntry(IniFile& catalogue, const ProjectEntry& entry);
/// Removes the project's section and then UpdateFile (throws as WriteProjectEntry).
void DeleteProjectEntry(IniFile& catalogue, std::string_view name);

/// "(None)", then the section names of the environment definition file in file order, less the
/// first one equal to "COMMON" ignoring case.
std::vector<std::string> EnvChoiceList(const IniFile& env_definition,
                                       const CodePage& cp = CodePage::Current());

/// One node of the project tree. Roots have level 0 and parent -1; a project node has level 1
/// and the index of its root. index is the tree index: the position in display order from 0.
struct ApTreeNode {
  std::string caption;
  int level = 0;
  int parent = -1;
  int index = 0;
};

/// The project tree in display order (a root, its children, the next root).
struct ApTreeModel {
  std::vector<ApTreeNode> nodes;
  /// The tree index of AllNode ("全て"): always 0.
  int all_node = 0;
  /// The tree indexes of the roots, in order.
  std::vector<int> roots;
  /// The tree indexes of the project nodes under the root with tree index root, in order.
  std::vector<int> ChildrenOf(int root) const;
};

/// The projects of one root as positions in the section list, in tree order.
class ApTreeChildren {
 public:
  ApTreeChildren(const uint32_t* list, size_t size) : list_(list), size_(size) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint32_t operator[](size_t c) const { return list_ ? list_[c] : static_cast<uint32_t>(c); }
  friend bool operator==(const ApTreeChildren& a, const ApTreeChildren& b);

 private:
  const uint32_t* list_;  ///< null: every section in order
  size_t size_;
};

/// The children of every root, one run per root in one vector. Those of "全て" are every
/// section in order and are given, not stored, unless a section's EnvSelect names "全て"
/// itself (it is then listed there twice). A root's children hold until the layout changes.
class ApTreeChildLists {
 public:
  size_t size() const { return begin_.empty() ? 0 : begin_.size() - 1; }
  ApTreeChildren operator[](size_t r) const {
    if (r == 0 && !all_stored_) return ApTreeChildren(nullptr, every_);
    return ApTreeChildren(runs_.data() + begin_[r], begin_[r + 1] - begin_[r]);
  }
  friend bool operator==(const ApTreeChildLists& a, const ApTreeChildLists& b);

 private:
  friend class ApTreeGrouping;
  std::vector<uint32_t> runs_;   ///< the roots' children, root after root
  std::vector<uint32_t> begin_;  ///< where each root's run begins; one more at the end
  size_t every_ = 0;             ///< how many sections "全て" lists when not stored
  bool all_stored_ = false;      ///< the run of "全て" is stored
};

/// The roots' captions in order, held as one block of bytes (environment files of a million
/// sections cost their names and four bytes more each).
class ApTreeRoots {
 public:
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t r) const {
    const uint32_t begin = r == 0 ? 0 : ends_[r - 1];
    return std::string_view(bytes_).substr(begin, ends_[r] - begin);
  }
  void reserve(size_t count, size_t bytes) {
    ends_.reserve(count);
    bytes_.reserve(bytes);
  }
  void push_back(std::string_view caption) {
    bytes_ += caption;
    ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  }
  friend bool operator==(const ApTreeRoots& a, const ApTreeRoots& b) {
    return a.bytes_ == b.bytes_ && a.ends_ == b.ends_;
  }

 private:
  std::string bytes_;
  std::vector<uint32_t> ends_;  ///< where each caption ends in bytes_
};

/// The project tree without a node per project, for catalogues of any size: the roots'
/// captions and, per root, its projects as positions in the section list, in tree order.
struct ApTreeLayout {
  ApTreeRoots roots;  ///< "全て", then the environment choices
  ApTreeChildLists children;
  std::vector<int> root_index;    ///< the tree index of each root
  std::vector<uint32_t> root_of;  ///< per section position, its environment root
  /// The tree index of the c-th project of root r.
  int ChildIndex(size_t r, size_t c) const { return root_index[r] + 1 + static_cast<int>(c); }
  /// The root and child a tree index names; child is -1 for a root; false when none.
  bool Locate(int index, size_t& root, int& child) const;
};

/// The layout of the tree that BuildApTree gives, in one pass over the section list.
ApTreeLayout LayOutApTree(const IniFile& catalogue, const std::vector<std::string>& section_list,
                          const std::vector<std::string>& env_choices,
                          const CodePage& cp = CodePage::Current());
ApTreeLayout LayOutApTree(const IniFile& catalogue, const SectionNames& section_list,
                          const std::vector<std::string>& env_choices,
                          const CodePage& cp = CodePage::Current());

/// Brings a layout of section_list up to date after the sections named changed (case-blind)
/// were written and sections were appended after the first previous_count: only those are
/// placed again. Gives what LayOutApTree gives for the same catalogue.
void UpdateApTreeLayout(ApTreeLayout& layout, const IniFile& catalogue,
                        const std::vector<std::string>& section_list, size_t previous_count,
                        std::string_view changed, const CodePage& cp = CodePage::Current());
void UpdateApTreeLayout(ApTreeLayout& layout, const IniFile& catalogue,
                        const SectionNames& section_list, size_t previous_count,
                        std::string_view changed, const CodePage& cp = CodePage::Current());

/// Roots "全て" and then env_choices; every name of section_list adds a node under "全て"
/// and one under the last root whose caption equals its EnvSelect byte for byte, else under
/// the last "(None)" root. A section without lines counts as an empty EnvSelect.
ApTreeModel BuildApTree(const IniFile& catalogue, const std::vector<std::string>& section_list,
                        const std::vector<std::string>& env_choices,
                        const CodePage& cp = CodePage::Current());
ApTreeModel BuildApTree(const IniFile& catalogue, const SectionNames& section_list,
                        const std::vector<std::string>& env_choices,
                        const CodePage& cp = CodePage::Current());

/// CataloguePath: the program path with extension ".ini"; a non-empty MRVINIDIR gives that
/// folder's Morvane.ini; then each relocation folder in order gives its Morvane.ini, an empty
/// one the default again. A separator is appended to a folder that does not end with one.
std::string LocateCatalogue(std::string_view program_path, std::string_view mrv_ini_dir,
                            const std::vector<std::string>& relocation_folders,
                            PathStyle style = PathStyle::Posix,
                            const CodePage& cp = CodePage::Current());

/// True when section name holds a line and its stored WorkFolder and MakeFile equal folder and
/// file_name as written, not resolved: case-blind in Windows style, exactly in Posix style.
bool FindProjectByMakeFile(const IniFile& catalogue, std::string_view name, std::string_view folder,
                           std::string_view file_name, PathStyle style = PathStyle::Posix,
                           const CodePage& cp = CodePage::Current());

}  // namespace mrv
