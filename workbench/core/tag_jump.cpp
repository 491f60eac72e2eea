#include "core/tag_jump.h"

#include <sys/stat.h>

#include "core/log_line_parser.h"
#include "core/option_format.h"
#include "core/path_rules.h"
#include "core/quoting.h"

namespace mrv {

std::string TagJumpToolCommand(std::string_view tool_path, std::string_view line,
                               std::string_view editor_prog, std::string_view editor_opt) {
  return QuoteText(tool_path) + " " + QuoteText(line) + " " + QuoteText(editor_prog) + " " +
         QuoteText(editor_opt);
}

std::string EditorCommand(std::string_view editor_prog, std::string_view editor_opt,
                          int32_t line_no, std::string_view file) {
  std::string quoted = QuoteText(file);
  std::string options = editor_opt.find("%d") != std::string_view::npos
                            ? FormatOption(editor_opt, {int64_t{line_no}, quoted})
                            : FormatOption(editor_opt, {quoted});
  return QuoteText(editor_prog) + " " + options;
}

std::string ResolveLogFileName(std::string_view home, std::string_view file_name) {
  if (!file_name.empty() && file_name.front() == '/') {
    return NormalizePath(file_name);
  }
  return ResolvePath(home, file_name);
}

std::optional<std::string> DirectTagJumpCommand(std::string_view line, std::string_view home,
                                                std::string_view editor_prog,
                                                std::string_view editor_opt) {
  std::optional<LogLineTag> tag = ParseLogLine(line);
  std::string resolved;
  bool ok = false;
  if (tag) {
    resolved = ResolveLogFileName(home, tag->file_name);
    ok = FileExists(resolved);
  }
  std::string command = EditorCommand(editor_prog, editor_opt, tag ? tag->line_no : 0, resolved);
  if (!ok) return std::nullopt;
  return command;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LogExportFile(std::string_view home) { return std::string(home) + "$Morvane.tmp"; }

std::string ViewerCommand(std::string_view viewer_prog, std::string_view viewer_opt,
                          std::string_view export_file) {
  return QuoteText(viewer_prog) + " " + FormatOption(viewer_opt, {QuoteText(export_file)});
}

}  // namespace mrv
