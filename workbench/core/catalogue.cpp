/*
 * Keeps projects as sections of an INI file and arranges those sections as a two-level tree: a
 * first root for all of them, then one root per environment choice. A layout is computed in steps
 * that depend on each other: find the root of each section, group the sections by root, then
 * number the rows. The layout holds section positions instead of copies of names, so it must be
 * used with the section list it was made from. A full node model can be expanded from it, and
 * after a change to one project or an append the layout can be updated without looking up the
 * other sections again.
 */
#include "core/catalogue.h"

#include <algorithm>
#include <unordered_map>

#include "core/text_case.h"

namespace mrv {

namespace {

// The order must match the field arrays in ReadProjectEntry and WriteProjectEntry, which pair keys
// and fields by index.
const char* const kKeys[] = {"EnvSelect", "WorkFolder", "MakeFile", "MakeCmd", "BuildCmd"};

}  // namespace

std::string AllNodeCaption(const CodePage& cp) { return cp.FromUtf8("全て"); }

std::optional<ProjectEntry> ReadProjectEntry(const IniFile& catalogue, std::string_view name) {
  // A missing section gives no entry, while a section without some of the keys gives an entry with
  // those fields empty.
  if (!catalogue.SectionExists(name)) return std::nullopt;
  ProjectEntry e;
  e.name = name;
  std::string* fields[] = {&e.EnvSelect, &e.WorkFolder, &e.MakeFile, &e.MakeCmd, &e.BuildCmd};
  for (size_t i = 0; i < 5; ++i) *fields[i] = catalogue.ReadString(name, kKeys[i], "");
  return e;
}

void WriteProjectEntry(IniFile& catalogue, const ProjectEntry& entry) {
  const std::string* fields[] = {&entry.EnvSelect, &entry.WorkFolder, &entry.MakeFile,
                                 &entry.MakeCmd, &entry.BuildCmd};
  // Empty fields are written too, so an old value does not survive when a field is cleared.
  for (size_t i = 0; i < 5; ++i) catalogue.WriteString(entry.name, kKeys[i], *fields[i]);
  catalogue.UpdateFile();
}

void DeleteProjectEntry(IniFile& catalogue, std::string_view name) {
  catalogue.EraseSection(name);
  catalogue.UpdateFile();
}

std::vector<std::string> EnvChoiceList(const IniFile& env_definition, const CodePage& cp) {
  // Made from the names where they lie: a copy of them all first would double the peak.
  const size_t n = env_definition.SectionCount();
  std::vector<std::string> list;
  list.reserve(n + 1);
  list.emplace_back(kNoneChoice);
  bool common_removed = false;
  for (size_t pos = 0; pos < n; ++pos) {
    const std::string_view name = env_definition.SectionNameAt(pos);
    // The first match alone is dropped: sections A, COMMON, B, COMMON give the none choice, A, B,
    // COMMON.
    if (!common_removed && SameText(name, "COMMON", cp)) {
      common_removed = true;
      continue;
    }
    list.emplace_back(name);
  }
  return list;
}

// Takes the node index of a root, not its position among the roots. It relies on children directly
// following their root, and stops at the next node of another level.
std::vector<int> ApTreeModel::ChildrenOf(int root) const {
  std::vector<int> out;
  for (size_t i = static_cast<size_t>(root) + 1; i < nodes.size() && nodes[i].level == 1; ++i)
    out.push_back(static_cast<int>(i));
  return out;
}

// Compares section positions, not names, so equal children mean equal captions only when both
// sides use the same section list.
bool operator==(const ApTreeChildren& a, const ApTreeChildren& b) {
  if (a.size() != b.size()) return false;
  for (size_t c = 0; c < a.size(); ++c)
    if (a[c] != b[c]) return false;
  return true;
}

bool operator==(const ApTreeChildLists& a, const ApTreeChildLists& b) {
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < a.size(); ++r)
    if (!(a[r] == b[r])) return false;
  return true;
}

namespace {

// These overloads, like those of IsCatalogueOrder, let the templates below serve both kinds of
// list. The view points into the list and must not outlive it.
std::string_view NameAt(const std::vector<std::string>& list, size_t i) { return list[i]; }
std::string_view NameAt(const SectionNames& list, size_t i) { return list.view(i); }

bool IsCatalogueOrder(const IniFile& catalogue, const std::vector<std::string>& list) {
  if (catalogue.SectionCount() != list.size()) return false;
  for (size_t i = 0; i < list.size(); ++i)
    if (catalogue.SectionNameAt(i) != list[i]) return false;
  return true;
}
bool IsCatalogueOrder(const IniFile& catalogue, const SectionNames& list) {
  return catalogue.NamesAre(list);
}

// The environment root of a section: the last root of its EnvSelect, else the fallback. An
// open-addressed table of root positions: environment files of any number of sections.
class RootFinder {
 public:
  // The roots are kept by reference and must outlive the finder.
  explicit RootFinder(const ApTreeRoots& roots) : roots_(roots) {
    // A power of two, so that the mask can replace a modulo, and at least twice the number of
    // roots: 9 roots get 32 slots. At least half the slots stay empty, which ends each probe even
    // for an unknown value.
    size_t n = 16;
    while (n < roots.size() * 2) n *= 2;
    slots_.assign(n, 0);
    mask_ = n - 1;
    for (size_t r = 0; r < roots.size(); ++r) {
      // Without a none choice among the roots the fallback stays 0, the first root.
      if (roots[r] == kNoneChoice) fallback_ = r;
      for (size_t i = Hash(roots[r]) & mask_;; i = (i + 1) & mask_) {
        // An equal root overwrites the slot, which is how the last of several equal roots wins.
        if (slots_[i] == 0 || roots_[slots_[i] - 1] == roots[r]) {
          slots_[i] = static_cast<uint32_t>(r + 1);
          break;
        }
      }
    }
  }
  uint32_t Of(const IniFile& catalogue, std::string_view section) const {
    return RootOf(catalogue.ReadStringIfExists(section, "EnvSelect"));
  }
  uint32_t At(const IniFile& catalogue, size_t pos) const {
    return RootOf(catalogue.ReadStringIfExistsAt(pos, "EnvSelect"));
  }

 private:
  static size_t Hash(std::string_view s) { return std::hash<std::string_view>{}(s); }
  uint32_t RootOf(std::string_view v) const {
    for (size_t i = Hash(v) & mask_;; i = (i + 1) & mask_) {
      const uint32_t s = slots_[i];
      if (s == 0) return static_cast<uint32_t>(fallback_);
      if (roots_[s - 1] == v) return s - 1;
    }
  }
  const ApTreeRoots& roots_;
  std::vector<uint32_t> slots_;  ///< root position + 1; 0 is empty
  size_t mask_ = 0;
  size_t fallback_ = 0;
};

// Numbers the rows of the fully expanded tree, where a root takes one row and its children the
// next ones. Child counts of 2, 0 and 3 put the roots at 0, 3 and 4. The children must be grouped
// before this runs.
void IndexRoots(ApTreeLayout& t) {
  t.root_index.resize(t.roots.size());
  int index = 0;
  for (size_t r = 0; r < t.roots.size(); ++r) {
    t.root_index[r] = index;
    index += 1 + static_cast<int>(t.children[r].size());
  }
}

}  // namespace

// Groups the sections by root into one run per root.
class ApTreeGrouping {
 public:
  // A counting sort that keeps list order within a root. With three roots and root_of = {2, 1, 2}
  // the starts become {0, 0, 1, 3} and the runs {1, 0, 2}: root 1 has section 1, root 2 has
  // sections 0 and 2. At least one root is required.
  static void Group(ApTreeLayout& t) {
    ApTreeChildLists& c = t.children;
    const size_t n = t.root_of.size();
    c.every_ = n;
    c.begin_.assign(t.roots.size() + 1, 0);
    // Counted one place to the right, so that the running sum below turns counts into starts.
    for (uint32_t r : t.root_of) ++c.begin_[r + 1];
    // A section under "全て" as its environment root too: listed there twice, in order.
    c.all_stored_ = c.begin_[1] > 0;
    // Makes room for the full list besides the sections that belong to the first root. With two
    // roots and root_of = {0, 1}, the first run becomes 0, 0, 1.
    if (c.all_stored_) c.begin_[1] += static_cast<uint32_t>(n);
    for (size_t r = 1; r < c.begin_.size(); ++r) c.begin_[r] += c.begin_[r - 1];
    c.runs_.assign(c.begin_.back(), 0);
    std::vector<uint32_t> next(c.begin_.begin(), c.begin_.end() - 1);
    for (size_t i = 0; i < n; ++i) {
      c.runs_[next[t.root_of[i]]++] = static_cast<uint32_t>(i);
      if (c.all_stored_) c.runs_[next[0]++] = static_cast<uint32_t>(i);
    }
  }
};

namespace {

template <class List>
ApTreeLayout LayOut(const IniFile& catalogue, const List& section_list,
                    const std::vector<std::string>& env_choices, const CodePage& cp) {
  ApTreeLayout t;
  const std::string all = AllNodeCaption(cp);
  size_t bytes = all.size();
  for (const std::string& e : env_choices) bytes += e.size();
  t.roots.reserve(env_choices.size() + 1, bytes);
  // The caption for all comes first, so environment choice k is root k + 1.
  t.roots.push_back(all);
  for (const std::string& e : env_choices) t.roots.push_back(e);
  const RootFinder finder(t.roots);
  t.root_of.resize(section_list.size());
  // The section list is the catalogue's own and no name repeats (the usual case): each name
  // is its own section, read in order without a lookup.
  const bool by_position = catalogue.NamesAreUnique() && IsCatalogueOrder(catalogue, section_list);
  for (size_t i = 0; i < section_list.size(); ++i)
    t.root_of[i] =
        by_position ? finder.At(catalogue, i) : finder.Of(catalogue, NameAt(section_list, i));
  // Grouping reads root_of, and the numbering reads the groups, so this order is fixed.
  ApTreeGrouping::Group(t);
  IndexRoots(t);
  return t;
}

// The first previous_count names must still stand at their old positions, because their roots are
// kept unless the name matches changed. After a removal or a reordering, or when the environment
// choices differ, a new layout is needed.
template <class List>
void Update(ApTreeLayout& t, const IniFile& catalogue, const List& section_list,
            size_t previous_count, std::string_view changed, const CodePage& cp) {
  const RootFinder finder(t.roots);
  // Clamped to both the list and the old layout, so a list that has shrunk is not read past its
  // end.
  previous_count = std::min({previous_count, section_list.size(), t.root_of.size()});
  // All matching names are looked up again, not just the first.
  for (size_t i = 0; i < previous_count; ++i)
    if (SameText(NameAt(section_list, i), changed, cp))
      t.root_of[i] = finder.Of(catalogue, NameAt(section_list, i));
  t.root_of.resize(previous_count);
  for (size_t i = previous_count; i < section_list.size(); ++i)
    t.root_of.push_back(finder.Of(catalogue, NameAt(section_list, i)));
  ApTreeGrouping::Group(t);
  IndexRoots(t);
}

template <class List>
ApTreeModel Build(const IniFile& catalogue, const List& section_list,
                  const std::vector<std::string>& env_choices, const CodePage& cp) {
  const ApTreeLayout t = LayOut(catalogue, section_list, env_choices, cp);
  ApTreeModel model;
  for (size_t r = 0; r < t.roots.size(); ++r) {
    const int root_index = t.root_index[r];
    model.roots.push_back(root_index);
    // Nodes are appended in the order that IndexRoots counted, so a node's index is also its place
    // in the vector. The parent of a root is -1.
    model.nodes.push_back(ApTreeNode{std::string(t.roots[r]), 0, -1, root_index});
    const ApTreeChildren kids = t.children[r];
    for (size_t c = 0; c < kids.size(); ++c)
      model.nodes.push_back(ApTreeNode{std::string(NameAt(section_list, kids[c])), 1, root_index,
                                       t.ChildIndex(r, c)});
  }
  return model;
}

}  // namespace

ApTreeLayout LayOutApTree(const IniFile& catalogue, const std::vector<std::string>& section_list,
                          const std::vector<std::string>& env_choices, const CodePage& cp) {
  return LayOut(catalogue, section_list, env_choices, cp);
}

ApTreeLayout LayOutApTree(const IniFile& catalogue, const SectionNames& section_list,
                          const std::vector<std::string>& env_choices, const CodePage& cp) {
  return LayOut(catalogue, section_list, env_choices, cp);
}

void UpdateApTreeLayout(ApTreeLayout& t, const IniFile& catalogue,
                        const std::vector<std::string>& section_list, size_t previous_count,
                        std::string_view changed, const CodePage& cp) {
  Update(t, catalogue, section_list, previous_count, changed, cp);
}

void UpdateApTreeLayout(ApTreeLayout& t, const IniFile& catalogue, const SectionNames& section_list,
                        size_t previous_count, std::string_view changed, const CodePage& cp) {
  Update(t, catalogue, section_list, previous_count, changed, cp);
}

// Finds the last root at or before the row. With roots at 0, 3 and 4, row 5 gives root 2 and child
// 0, and row 3 gives root 1 and child -1, meaning the root itself. A row past the end returns
// false, though root may have been written by then.
bool ApTreeLayout::Locate(int index, size_t& root, int& child) const {
  if (index < 0 || root_index.empty()) return false;
  auto after = std::upper_bound(root_index.begin(), root_index.end(), index);
  root = static_cast<size_t>(after - root_index.begin()) - 1;
  const int offset = index - root_index[root];
  if (offset > static_cast<int>(children[root].size())) return false;
  child = offset - 1;
  return true;
}

ApTreeModel BuildApTree(const IniFile& catalogue, const std::vector<std::string>& section_list,
                        const std::vector<std::string>& env_choices, const CodePage& cp) {
  return Build(catalogue, section_list, env_choices, cp);
}

ApTreeModel BuildApTree(const IniFile& catalogue, const SectionNames& section_list,
                        const std::vector<std::string>& env_choices, const CodePage& cp) {
  return Build(catalogue, section_list, env_choices, cp);
}

std::string LocateCatalogue(std::string_view program_path, std::string_view mrv_ini_dir,
                            const std::vector<std::string>& relocation_folders, PathStyle style,
                            const CodePage& cp) {
  const std::string default_path = ProgramPathWithExtension(program_path, ".ini", style, cp);
  auto in_folder = [&](std::string_view folder) {
    return AddTrailingBackslash(folder, style, cp) + "Morvane.ini";
  };
  std::string path = default_path;
  if (!mrv_ini_dir.empty()) path = in_folder(mrv_ini_dir);
  // The last relocation folder decides. An empty one goes back to the path beside the program, not
  // to mrv_ini_dir.
  for (const std::string& r : relocation_folders) path = r.empty() ? default_path : in_folder(r);
  return path;
}

bool FindProjectByMakeFile(const IniFile& catalogue, std::string_view name, std::string_view folder,
                           std::string_view file_name, PathStyle style, const CodePage& cp) {
  if (!catalogue.SectionExists(name)) return false;
  // Windows paths are compared with SameText, others byte for byte. A key that is not stored reads
  // as empty and so matches an empty argument.
  auto same = [&](const std::string& stored, std::string_view given) {
    return style == PathStyle::Windows ? SameText(stored, given, cp) : stored == given;
  };
  return same(catalogue.ReadString(name, "WorkFolder", ""), folder) &&
         same(catalogue.ReadString(name, "MakeFile", ""), file_name);
}

}  // namespace mrv
