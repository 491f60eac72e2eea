#pragma once
// The command lines of the external tool launchers: the console (NYACUS or the system's
// shell), the file manager and the tools. The make-file editor's line is EditorCommand
// (core/tag_jump.h) with line 0.

#include <string>
#include <string_view>

namespace mrv {

/// name in the folder tools: tools, one separator (none added when tools ends with one), name.
std::string ToolsFile(std::string_view tools, std::string_view name);

/// NYACUS in the tools folder: the quoted tools/nyacus, " -r ", the quoted tools/_nya.
std::string NyacusCommand(std::string_view tools);

/// The system's command interpreter, quoted: comspec when it is not empty, else the user's
/// login shell (the SHELL value) when that is not empty, else /bin/sh.
std::string ShellCommand(std::string_view comspec, std::string_view shell);

/// The file manager's and the tools' line: prog quoted, one blank, then opt formatted with the
/// quoted folder as its one text value. Throws MrvError on a format error.
std::string FolderToolCommand(std::string_view prog, std::string_view opt, std::string_view folder);

/// True when the program that command's first word names (looked for as LaunchProcess looks:
/// in folder first, then along path_list) is a console program, which runs inside a terminal
/// emulator. False for a graphical program and for one that cannot be found or read.
bool RunsInTerminal(std::string_view command, const std::string& folder, const char* path_list);

}  // namespace mrv
