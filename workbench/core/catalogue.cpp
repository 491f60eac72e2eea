#include "core/catalogue.h"

#include <algorithm>
#include <unordered_map>

#include "core/text_case.h"

namespace mrv {

namespace {

const char* const kKeys[] = {"EnvSelect", "WorkFolder", "MakeFile", "MakeCmd", "BuildCmd"};

}  // namespace

std::string AllNodeCaption(const CodePage& cp) { return cp.FromUtf8("全て"); }

std::optional<ProjectEntry> ReadProjectEntry(const IniFile& catalogue, std::string_view name) {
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
  for (size_t i = 0; i < 5; ++i) catalogue.WriteString(entry.name, kKeys[i], *fields[i]);
  catalogue.UpdateFile();
}

void DeleteProjectEntry(IniFile& catalogue, std::string_view name) {
  catalogue.EraseSection(name);
  catalogue.UpdateFile();
}

std::vector<std::string> EnvChoiceList(const IniFile& env_definition, const CodePage& cp) {
  std::vector<std::string> list{kNoneChoice};
  bool common_removed = false;
  for (std::string& name : env_definition.ReadSections()) {
    if (!common_removed && SameText(name, "COMMON", cp)) {
      common_removed = true;
      continue;
    }
    list.push_back(std::move(name));
  }
  return list;
}

std::vector<int> ApTreeModel::ChildrenOf(int root) const {
  std::vector<int> out;
  for (size_t i = static_cast<size_t>(root) + 1; i < nodes.size() && nodes[i].level == 1; ++i)
    out.push_back(static_cast<int>(i));
  return out;
}

namespace {

// The environment root of a section: the last root of its EnvSelect, else the fallback.
class RootFinder {
 public:
  explicit RootFinder(const std::vector<std::string>& roots) {
    last_root_.reserve(roots.size());
    for (size_t r = 0; r < roots.size(); ++r) {
      last_root_[roots[r]] = r;
      if (roots[r] == kNoneChoice) fallback_ = r;
    }
  }
  uint32_t Of(const IniFile& catalogue, const std::string& section) const {
    return RootOf(catalogue.ReadStringIfExists(section, "EnvSelect"));
  }
  uint32_t At(const IniFile& catalogue, size_t pos) const {
    return RootOf(catalogue.ReadStringIfExistsAt(pos, "EnvSelect"));
  }

 private:
  uint32_t RootOf(const std::string& v) const {
    auto it = last_root_.find(v);
    return static_cast<uint32_t>(it == last_root_.end() ? fallback_ : it->second);
  }
  std::unordered_map<std::string_view, size_t> last_root_;
  size_t fallback_ = 0;
};

void IndexRoots(ApTreeLayout& t) {
  t.root_index.resize(t.roots.size());
  int index = 0;
  for (size_t r = 0; r < t.roots.size(); ++r) {
    t.root_index[r] = index;
    index += 1 + static_cast<int>(t.children[r].size());
  }
}

void GroupChildren(ApTreeLayout& t) {
  t.children.assign(t.roots.size(), {});
  t.children[0].reserve(t.root_of.size());
  for (size_t i = 0; i < t.root_of.size(); ++i) {
    t.children[t.root_of[i]].push_back(static_cast<uint32_t>(i));
    t.children[0].push_back(static_cast<uint32_t>(i));
  }
}

}  // namespace

ApTreeLayout LayOutApTree(const IniFile& catalogue, const std::vector<std::string>& section_list,
                          const std::vector<std::string>& env_choices, const CodePage& cp) {
  ApTreeLayout t;
  t.roots.reserve(env_choices.size() + 1);
  t.roots.push_back(AllNodeCaption(cp));
  t.roots.insert(t.roots.end(), env_choices.begin(), env_choices.end());
  const RootFinder finder(t.roots);
  t.root_of.resize(section_list.size());
  // The section list is the catalogue's own and no name repeats (the usual case): each name
  // is its own section, read in order without a lookup.
  bool by_position = catalogue.NamesAreUnique() && catalogue.SectionCount() == section_list.size();
  for (size_t i = 0; by_position && i < section_list.size(); ++i)
    by_position = catalogue.SectionNameAt(i) == section_list[i];
  for (size_t i = 0; i < section_list.size(); ++i)
    t.root_of[i] = by_position ? finder.At(catalogue, i) : finder.Of(catalogue, section_list[i]);
  GroupChildren(t);
  IndexRoots(t);
  return t;
}

void UpdateApTreeLayout(ApTreeLayout& t, const IniFile& catalogue,
                        const std::vector<std::string>& section_list, size_t previous_count,
                        std::string_view changed, const CodePage& cp) {
  const RootFinder finder(t.roots);
  previous_count = std::min({previous_count, section_list.size(), t.root_of.size()});
  bool moved = false;
  for (size_t i = 0; i < previous_count; ++i) {
    if (!SameText(section_list[i], changed, cp)) continue;
    const uint32_t r = finder.Of(catalogue, section_list[i]);
    moved = moved || r != t.root_of[i];
    t.root_of[i] = r;
  }
  t.root_of.resize(previous_count);
  for (size_t i = previous_count; i < section_list.size(); ++i)
    t.root_of.push_back(finder.Of(catalogue, section_list[i]));
  if (moved || previous_count != t.children[0].size()) {
    GroupChildren(t);
  } else {
    for (size_t i = previous_count; i < section_list.size(); ++i) {
      t.children[t.root_of[i]].push_back(static_cast<uint32_t>(i));
      t.children[0].push_back(static_cast<uint32_t>(i));
    }
  }
  IndexRoots(t);
}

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
  const ApTreeLayout t = LayOutApTree(catalogue, section_list, env_choices, cp);
  ApTreeModel model;
  for (size_t r = 0; r < t.roots.size(); ++r) {
    const int root_index = t.root_index[r];
    model.roots.push_back(root_index);
    model.nodes.push_back(ApTreeNode{t.roots[r], 0, -1, root_index});
    for (size_t c = 0; c < t.children[r].size(); ++c)
      model.nodes.push_back(
          ApTreeNode{section_list[t.children[r][c]], 1, root_index, t.ChildIndex(r, c)});
  }
  return model;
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
  for (const std::string& r : relocation_folders) path = r.empty() ? default_path : in_folder(r);
  return path;
}

bool FindProjectByMakeFile(const IniFile& catalogue, std::string_view name, std::string_view folder,
                           std::string_view file_name, PathStyle style, const CodePage& cp) {
  if (!catalogue.SectionExists(name)) return false;
  auto same = [&](const std::string& stored, std::string_view given) {
    return style == PathStyle::Windows ? SameText(stored, given, cp) : stored == given;
  };
  return same(catalogue.ReadString(name, "WorkFolder", ""), folder) &&
         same(catalogue.ReadString(name, "MakeFile", ""), file_name);
}

}  // namespace mrv
