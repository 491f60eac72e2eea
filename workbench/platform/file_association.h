#pragma once
// The per-user association of "*.mak" files with the workbench, the freedesktop way: a MIME
// package of ours, a desktop entry that runs the program, and the default-application line.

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

  /// The command of our desktop entry when "*.mak" maps to our type and our entry is that
  /// type's default; the empty text otherwise.
  virtual std::string AssociatedCommand() = 0;
  /// Writes the desktop entry, the default and the MIME package for program_path, in that
  /// order. Throws MrvError ("'%s' の設定に失敗しました") at the first failed step.
  virtual void Set(const std::string& program_path) = 0;
  /// Removes our three entries, nothing else; failures are ignored.
  virtual void Clear() = 0;
  /// The change notice: the desktop's MIME and application databases are rebuilt.
  virtual void NotifyChange() = 0;
};

/// The desktop's association over folders.
std::unique_ptr<FileAssociation> MakeXdgFileAssociation(XdgFolders folders);

}  // namespace mrv
