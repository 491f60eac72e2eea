#pragma once
// The command lines of the execution log's actions: the tag jump (through the tag-jump tool,
// or directly to the editor after the workbench's own parse) and the viewer on the exported
// log. Pure apart from the file test, so the forms only start what these build.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mrv {

/// The tag-jump tool's command line: the tool path, the log line, the editor program and the
/// editor options, each quoted, joined by single blanks.
std::string TagJumpToolCommand(std::string_view tool_path, std::string_view line,
                               std::string_view editor_prog, std::string_view editor_opt);

/// The editor's command line: editor_prog quoted, one blank, then editor_opt formatted with
/// line_no and the quoted file when it contains "%d", otherwise with the quoted file alone.
/// Throws MrvError on a format error.
std::string EditorCommand(std::string_view editor_prog, std::string_view editor_opt,
                          int32_t line_no, std::string_view file);

/// The file a parsed log line names: an absolute name normalised (no separator added), any
/// other resolved against home.
std::string ResolveLogFileName(std::string_view home, std::string_view file_name);

/// An existing file and a line that a log line names.
struct ResolvedTag {
  std::string file;
  int32_t line_no = 0;
  bool operator==(const ResolvedTag&) const = default;
};

/// Where a log line leads with the workbench's own parser: ParseLogLine's file resolved against
/// folders (an absolute name as it stands); where that finds no existing file, the line without
/// its control sequences is read by ParseLogLine and then in the further forms
/// (ExtraDiagnosticPlaces), the first reading that names an existing file winning. folders are
/// the make folders open above the line (nearest first, then parallel sub-makes'), then the
/// home folder, which counts only for a name found in no make folder. A reading whose name
/// gives different files in two make folders ends the search with none, and sets *ambiguous.
std::optional<ResolvedTag> ResolveLogLine(std::string_view line,
                                          const std::vector<std::string>& folders,
                                          bool* ambiguous = nullptr);

/// What else a log line's names may be relative to (LogContextIndex gives most of it).
struct TagJumpContext {
  std::vector<std::string> extra_folders;  ///< tried in turn after folders found nothing
  std::string header_file;                 ///< the file a lint report's header named above
  std::string tree_root;                   ///< searched for bare names and package paths
};

/// ResolveLogLine(line, folders); where that finds nothing (and leaves nothing unclear), the
/// same readings in context: relative names in each extra folder in turn, then the build
/// folders of the compile_commands.json files under the tree root; a report row without a
/// name in the header's file; a bare name (valgrind) or a package path (JVM) as the one file
/// that matches under the tree root.
std::optional<ResolvedTag> ResolveLogLine(std::string_view line,
                                          const std::vector<std::string>& folders,
                                          const TagJumpContext& context, bool* ambiguous = nullptr);

/// The one file under root (hidden folders and build-output folders passed over) whose path
/// ends with "/" + tail; none when there is none or more than one.
std::optional<std::string> FindUniqueInTree(const std::string& root, std::string_view tail);

/// The folders where the compile_commands.json files in root and its folders two levels down
/// say their objects were compiled, and the folders of those files.
std::vector<std::string> CompileFolders(const std::string& root);

/// True unless place is make's failed target whose file's line lies in no rule of it.
bool PlaceFitsFile(const std::string& file, int32_t line_no, const std::string& target);

/// The tag jump without the tool: resolves line (ResolveLogLine) and builds the editor's
/// command line, which is formed (and its format error thrown) even when the line names no
/// existing file. Returns it only when the line names an existing file.
std::optional<std::string> DirectTagJumpCommand(std::string_view line,
                                                const std::vector<std::string>& folders,
                                                std::string_view editor_prog,
                                                std::string_view editor_opt);
/// The same, resolving in context (ResolveLogLine with context).
std::optional<std::string> DirectTagJumpCommand(std::string_view line,
                                                const std::vector<std::string>& folders,
                                                std::string_view editor_prog,
                                                std::string_view editor_opt,
                                                const TagJumpContext& context);
/// The same with the home folder alone.
std::optional<std::string> DirectTagJumpCommand(std::string_view line, std::string_view home,
                                                std::string_view editor_prog,
                                                std::string_view editor_opt);

/// The folders a log line's names are looked up in: the folders make announced open above it
/// (the nearest first, then those of parallel sub-makes) that exist, then home.
std::vector<std::string> TagJumpFolders(const std::vector<std::string>& make_folders,
                                        std::string_view home);
std::vector<std::string> TagJumpFolders(const std::optional<std::string>& make_folder,
                                        std::string_view home);

/// The folder the tag jump works in: the first of folders (home, the last, aside) in which the
/// line names an existing file, else the first of all.
std::string TagJumpWorkFolder(std::string_view line, const std::vector<std::string>& folders);
/// The same, with the extra folders of context tried where folders hold nothing.
std::string TagJumpWorkFolder(std::string_view line, const std::vector<std::string>& folders,
                              const TagJumpContext& context);

/// The environment block the tag-jump tool gets when it starts in a make folder: entries with
/// any MRVHOME entry replaced by MRVHOME=home (one trailing "/" dropped, the root kept), so
/// that the tool can fall back to the home folder.
std::string ToolEnvironmentBlock(const std::vector<std::string>& entries, std::string_view home);
/// The same, with any MRVFILE entry dropped and MRVFILE=header_file added when that is not
/// empty (the file that a report row without a name belongs to).
std::string ToolEnvironmentBlock(const std::vector<std::string>& entries, std::string_view home,
                                 std::string_view header_file);

/// True when path names an existing file system object that is not a folder (a path holding
/// a NUL byte names none).
bool FileExists(const std::string& path);
/// True when path names an existing folder.
bool DirectoryExists(const std::string& path);

/// The log export file: the home folder (with its trailing separator) and "$Morvane.tmp".
std::string LogExportFile(std::string_view home);

/// The viewer's command line: viewer_prog quoted, one blank, viewer_opt formatted with the
/// quoted export file as its one value. Throws MrvError on a format error.
std::string ViewerCommand(std::string_view viewer_prog, std::string_view viewer_opt,
                          std::string_view export_file);

}  // namespace mrv
