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

    // 1. The desktop entry.
    const std::string entry = std::string("[Desktop Entry]\n") +
                              "Type=Application\n"
                              "Name=MorvaneW\n"
                              "Exec=" +
                              EscapeDesktopString(*exec) + "\n" +
                              "Icon=" + EscapeDesktopString(icon) + "\n" +
                              "MimeType=" + kMakMimeType + ";\n" +
                              "NoDisplay=true\n"
                              "Terminal=false\n";
    if (!MakeFolders(folders_.data_home + "/applications") ||
        !WriteFileAtomic(DesktopEntryPath(), entry))
      SetFailed();

    // 2. Our type's default; every other line of the list stays.
    if (!MakeFolders(folders_.config_home)) SetFailed();
    const std::string list_path = WriteTarget(MimeAppsPath());
    std::string list;
    if (!ReadWholeFile(list_path, list)) {
      if (errno != ENOENT) SetFailed();
      list.clear();
    }
    const std::string updated = SetKeyFileValue(list, kDefaultApplicationsGroup, kMakMimeType,
                                                std::string(kMakDesktopId) + ";");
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
    fs::remove(PackagePath(), ec);
    fs::remove(DesktopEntryPath(), ec);
    const std::string list_path = WriteTarget(MimeAppsPath());
    std::string list;
    if (ReadWholeFile(list_path, list)) {
      const std::string updated = RemoveKeyFileValue(list, kDefaultApplicationsGroup, kMakMimeType);
      if (updated != list) WriteFileAtomic(list_path, updated);
    }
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
