#pragma once
// The command lines of the execution log's actions: the tag jump (through the tag-jump tool,
// or directly to the editor after the workbench's own parse) and the viewer on the exported
// log. Pure apart from the file test, so the forms only start what these build.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

/// The tag jump without the tool: parses line, resolves and tests the file, and builds the
/// editor's command line, which is formed (and its format error thrown) even when the line
/// names no existing file. Returns it only when the line names an existing file.
std::optional<std::string> DirectTagJumpCommand(std::string_view line, std::string_view home,
                                                std::string_view editor_prog,
                                                std::string_view editor_opt);

/// True when path names an existing file system object that is not a folder.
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
