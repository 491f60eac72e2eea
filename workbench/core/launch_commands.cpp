/*
 * Builds command strings by quoting each path and joining it with fixed or formatted options, and
 * decides from such a string whether its program needs a terminal. RunsInTerminal takes a finished
 * line apart again, so it sees the program name without its quotes.
 */
#include "core/launch_commands.h"

#include "core/option_format.h"
#include "core/program_kind.h"
#include "core/quoting.h"
#include "core/spawn.h"

namespace mrv {

std::string ToolsFile(std::string_view tools, std::string_view name) {
  // An empty tools also gets the slash, so "" and "nyacus" give "/nyacus", a path at the root.
  std::string path(tools);
  // "/" is never a trail byte of a multibyte character, so the last byte tells.
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string NyacusCommand(std::string_view tools) {
  return QuoteText(ToolsFile(tools, "nyacus")) + " -r " + QuoteText(ToolsFile(tools, "_nya"));
}

std::string ShellCommand(std::string_view comspec, std::string_view shell) {
  if (!comspec.empty()) return QuoteText(comspec);
  if (!shell.empty()) return QuoteText(shell);
  return QuoteText("/bin/sh");
}

std::string FolderToolCommand(std::string_view prog, std::string_view opt,
                              std::string_view folder) {
  return QuoteText(prog) + " " + FormatOption(opt, {QuoteText(folder)});
}

bool RunsInTerminal(std::string_view command, const std::string& folder, const char* path_list) {
  const std::vector<std::string> args = SplitCommandLine(command);
  if (args.empty()) return false;
  const ProgramLookup found = FindProgram(args[0], folder, path_list);
  // A failed lookup ends the test here, so found.path is classified only when error is 0.
  return found.error == 0 && ClassifyProgramFile(found.path) == ProgramKind::Console;
}

}  // namespace mrv
