// The association the freedesktop way, per user: a desktop entry that runs the program, the
// type's default in mimeapps.list, and a shared-mime-info package whose "*.mak" glob outweighs
// the stock one (weight 50).
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <utility>

#include "core/atomic_file.h"
#include "core/codepage.h"
#include "core/desktop_entry.h"
#include "core/mime_globs.h"
#include "core/mimeapps.h"
#include "core/mrv_error.h"
#include "core/path_rules.h"
#include "platform/file_association.h"

namespace mrv {

namespace {

namespace fs = std::filesystem;

// A name no file has, ending in ".mak": what the desktop's type lookup gives a make file.
constexpr char kProbeName[] = "x.mak";
constexpr char kDesktopGroup[] = "Desktop Entry";

[[noreturn]] void SetFailed() {
  // The message names the value written; every value written here is a default one (no name).
  throw MrvError(CodePage::Current().FromUtf8("'' の設定に失敗しました"));
}

bool MakeFolders(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return !ec && fs::is_directory(folder, ec);
}

// The file a write of path lands in: a symbolic link (a user's managed dotfile) is followed so
// the link stays.
std::string WriteTarget(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

// What a set changed in mimeapps.list, kept in our desktop entry so that the clear gives the
// list back as it was.
constexpr char kUndoReplaced[] = "X-Morvane-Replaced";
constexpr char kUndoAdded[] = "X-Morvane-Added";
constexpr char kUndoLastEnd[] = "X-Morvane-LastEnd";
constexpr char kUndoCreated[] = "X-Morvane-Created";

// A line as a desktop-entry value, every blank and control kept.
std::string EscapeLine(std::string_view line) {
  std::string out;
  for (char c : line) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ' ':
        out += "\\s";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct ListUndo {
  KeyFileSetUndo edit;
  bool created = false;
};

std::string UndoLines(const ListUndo& undo) {
  std::string out;
  if (undo.edit.replaced)
    out += std::string(kUndoReplaced) + "=" + EscapeLine(*undo.edit.replaced) + "\n";
  if (undo.edit.group_added)
    out += std::string(kUndoAdded) + "=group;" + (undo.edit.blank_added ? "blank;" : "") + "\n";
  if (undo.edit.last_end)
    out += std::string(kUndoLastEnd) + "=" + (undo.edit.last_end->empty() ? "none" : "cr") + "\n";
  if (undo.created) out += std::string(kUndoCreated) + "=true\n";
  return out;
}

// The record of an entry; nothing for an entry without one (written before records were kept).
std::optional<ListUndo> UndoOfEntry(const std::string& entry) {
  ListUndo undo;
  bool any = false;
  if (auto v = KeyFileValue(entry, kDesktopGroup, kUndoReplaced)) {
    undo.edit.replaced = UnescapeDesktopString(*v);
    any = true;
  }
  if (auto v = KeyFileValue(entry, kDesktopGroup, kUndoAdded)) {
    undo.edit.group_added = v->find("group;") != std::string::npos;
    undo.edit.blank_added = v->find("blank;") != std::string::npos;
    any = true;
  }
  if (auto v = KeyFileValue(entry, kDesktopGroup, kUndoLastEnd)) {
    undo.edit.last_end = *v == "cr" ? "\r" : "";
    any = true;
  }
  if (KeyFileValue(entry, kDesktopGroup, kUndoCreated) == "true") undo.created = any = true;
  // An entry of ours with none of these keys: the set changed nothing but its own line.
  if (!any && !KeyFileValue(entry, kDesktopGroup, "Exec")) return std::nullopt;
  return undo;
}

class XdgFileAssociation : public FileAssociation {
 public:
  XdgFileAssociation(XdgFolders folders, ToolRunner run_tool)
      : folders_(std::move(folders)), run_tool_(std::move(run_tool)) {}

  std::string AssociatedCommand() override {
    std::vector<std::vector<GlobRule>> globs;
    for (const std::string& dir : DataDirs()) {
      std::string text;
      ReadWholeFile(dir + "/mime/globs2", text);
      globs.push_back(ParseGlobs2(text));
    }
    if (MimeTypeForFileName(globs, kProbeName) != kMakMimeType) return {};
    std::string list;
    ReadWholeFile(MimeAppsPath(), list);
    // The desktop takes the first listed entry that is installed.
    std::string chosen;
    for (const std::string& id : DefaultApplications(list, kMakMimeType)) {
      if (IsInstalled(id)) {
        chosen = id;
        break;
      }
    }
    if (chosen != kMakDesktopId) return {};
    std::string entry;
    if (!ReadWholeFile(DesktopEntryPath(), entry)) return {};
    std::optional<std::string> exec = KeyFileValue(entry, kDesktopGroup, "Exec");
    if (!exec) return {};
    return CodePage::Current().FromUtf8(UnescapeDesktopString(*exec));
  }

  void Set(const std::string& program_path) override {
    std::optional<std::string> exec = DesktopExecCommand(program_path);
    if (!exec) SetFailed();
    const std::string icon =
        AddTrailingBackslash(FolderPart(program_path)) + "icons/hicolor/256x256/apps/morvane.png";

    // What the set will change in the list, recorded in the entry. A set over our own line
    // keeps the record of the set that wrote it.
    const std::string list_path = WriteTarget(MimeAppsPath());
    std::string list;
    ListUndo undo;
    bool list_unreadable = false;
    if (!ReadWholeFile(list_path, list)) {
      list_unreadable = errno != ENOENT;
      list.clear();
      undo.created = true;
    }
    const std::string ours = std::string(kMakDesktopId) + ";";
    const std::string updated =
        SetKeyFileValue(list, kDefaultApplicationsGroup, kMakMimeType, ours, undo.edit);
    if (updated == list) {
      std::string old_entry;
      std::optional<ListUndo> kept;
      if (ReadWholeFile(DesktopEntryPath(), old_entry)) kept = UndoOfEntry(old_entry);
      undo = kept.value_or(ListUndo{});
    }

    // 1. The desktop entry.
    const std::string entry = std::string("[Desktop Entry]\n") +
                              "Type=Application\n"
                              "Name=MorvaneW\n"
                              "Exec=" +
                              EscapeDesktopString(*exec) + "\n" +
                              "Icon=" + EscapeDesktopString(icon) + "\n" +
                              "MimeType=" + kMakMimeType + ";\n" +
                              "NoDisplay=true\n"
                              "Terminal=false\n" +
                              UndoLines(undo);
    if (!MakeFolders(folders_.data_home + "/applications") ||
        !WriteFileAtomic(DesktopEntryPath(), entry))
      SetFailed();

    // 2. Our type's default; every other line of the list stays.
    if (list_unreadable || !MakeFolders(folders_.config_home)) SetFailed();
    if (updated != list && !WriteFileAtomic(list_path, updated)) SetFailed();

    // 3. Last, the glob that sends "*.mak" to our type.
    const std::string package =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        kMakMimeType + "\">\n" + "    <comment>" + kMakTypeComment + "</comment>\n" +
        "    <sub-class-of type=\"text/x-makefile\"/>\n"
        "    <icon name=\"morvane\"/>\n"
        "    <glob pattern=\"*.mak\" weight=\"60\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    if (!MakeFolders(folders_.data_home + "/mime/packages") ||
        !WriteFileAtomic(PackagePath(), package))
      SetFailed();
  }

  void Clear() override {
    std::error_code ec;
    std::string entry;
    std::optional<ListUndo> undo;
    if (ReadWholeFile(DesktopEntryPath(), entry)) undo = UndoOfEntry(entry);
    fs::remove(PackagePath(), ec);
    const std::string list_path = WriteTarget(MimeAppsPath());
    std::string list;
    if (ReadWholeFile(list_path, list)) {
      // The list as it was before the set: what the set changed is taken back.
      const std::string updated =
          undo ? UndoSetKeyFileValue(list, kDefaultApplicationsGroup, kMakMimeType,
                                     std::string(kMakDesktopId) + ";", undo->edit)
               : RemoveKeyFileValue(list, kDefaultApplicationsGroup, kMakMimeType);
      if (updated.empty() && undo && undo->created && list_path == MimeAppsPath())
        fs::remove(list_path, ec);
      else if (updated != list)
        WriteFileAtomic(list_path, updated);
    }
    fs::remove(DesktopEntryPath(), ec);
  }

  void NotifyChange() override {
    // Their failure is not reported: the status shows what the desktop sees afterwards.
    run_tool_({"update-mime-database", folders_.data_home + "/mime"});
    run_tool_({"update-desktop-database", folders_.data_home + "/applications"});
  }

 private:
  std::vector<std::string> DataDirs() const {
    std::vector<std::string> dirs{folders_.data_home};
    dirs.insert(dirs.end(), folders_.data_dirs.begin(), folders_.data_dirs.end());
    return dirs;
  }
  bool IsInstalled(const std::string& id) const {
    for (const std::string& dir : DataDirs()) {
      struct stat st;
      if (::stat((dir + "/applications/" + id).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return true;
    }
    return false;
  }
  std::string DesktopEntryPath() const {
    return folders_.data_home + "/applications/" + kMakDesktopId;
  }
  std::string PackagePath() const {
    return folders_.data_home + "/mime/packages/" + kMakMimePackage;
  }
  std::string MimeAppsPath() const { return folders_.config_home + "/mimeapps.list"; }

  XdgFolders folders_;
  ToolRunner run_tool_;
};

}  // namespace

std::unique_ptr<FileAssociation> MakeXdgFileAssociation(XdgFolders folders, ToolRunner run_tool) {
  return std::make_unique<XdgFileAssociation>(std::move(folders), std::move(run_tool));
}

}  // namespace mrv
