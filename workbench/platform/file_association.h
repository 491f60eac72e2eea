#pragma once
// The per-user association of "*.mak" files with the workbench, the freedesktop way: a MIME
// package of ours, a desktop entry that runs the program, and the default-application line.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mrv {

/// The folders of the desktop's databases; injected so tests never touch the user's own.
struct XdgFolders {
  std::string data_home;               ///< $XDG_DATA_HOME, else ~/.local/share
  std::string config_home;             ///< $XDG_CONFIG_HOME, else ~/.config
  std::vector<std::string> data_dirs;  ///< $XDG_DATA_DIRS, else /usr/local/share:/usr/share
  /// The folders of this process's environment.
  static XdgFolders FromEnvironment();
};

/// Abstract so the settings dialog can be tested with a recording fake.
class FileAssociation {
 public:
  virtual ~FileAssociation() = default;

  /// The command of our desktop entry (its Exec value, code-page bytes) when "*.mak" maps to
  /// our type and our entry is that type's default; the empty text otherwise.
  virtual std::string AssociatedCommand() = 0;
  /// Writes the desktop entry, the default and the MIME package for program_path, in that
  /// order, so "*.mak" never maps to a type that nothing opens. Throws MrvError ("'%s' の設定に
  /// 失敗しました" with the empty name) at the first failed step, and before any write for a
  /// path that a desktop entry cannot hold; what was written before stays.
  virtual void Set(const std::string& program_path) = 0;
  /// Removes our three entries, nothing else; failures are ignored.
  virtual void Clear() = 0;
  /// The change notice: the desktop's MIME and application databases are rebuilt.
  virtual void NotifyChange() = 0;
};

/// The names the association writes under the XDG folders.
inline constexpr char kMakMimeType[] = "text/x-mak-mrv-file";
inline constexpr char kMakDesktopId[] = "morvane-mak.desktop";
inline constexpr char kMakMimePackage[] = "morvane-mak.xml";
/// The type description (UTF-8, as the MIME package holds it).
inline constexpr char kMakTypeComment[] = "MorvaneWファイル";

/// Runs a program (argv[0] looked up along PATH) to its end; returns its exit code, or -1 when
/// it could not be started.
using ToolRunner = std::function<int(const std::vector<std::string>& argv)>;
/// The runner of real programs: standard input and output on the null device, waited for.
int RunTool(const std::vector<std::string>& argv);

/// The desktop's association over folders. The change notice runs update-mime-database and
/// update-desktop-database through run_tool.
std::unique_ptr<FileAssociation> MakeXdgFileAssociation(XdgFolders folders,
                                                        ToolRunner run_tool = RunTool);

/// For tests: an association kept in memory that records every call. command is what
/// AssociatedCommand returns; Set makes it "\"path\" %f", Clear empties it; fail_set makes Set
/// throw as a refused write does.
class RecordingFileAssociation : public FileAssociation {
 public:
  std::string AssociatedCommand() override;
  void Set(const std::string& program_path) override;
  void Clear() override;
  void NotifyChange() override;

  std::string command;
  bool fail_set = false;
  std::vector<std::string> calls;  ///< "status", "set PATH", "clear", "notify", in order
};

}  // namespace mrv
