/*
 * Turns a line of the execution log into a command line for the editor or the tag-jump tool, and
 * builds the viewer's command line for the exported log. ResolveLogLine is the centre: it passes
 * successive readings of the line through one lookup over a folder list whose last entry is the
 * home folder, and DirectTagJumpCommand and TagJumpWorkFolder build on its answer. Callers must
 * keep that order, which TagJumpFolders produces. Nothing is remembered between calls, so a line
 * may resolve differently once files have come or gone.
 */
#include "core/tag_jump.h"

#include <sys/stat.h>

#include "core/control_sequences.h"
#include "core/diagnostic_forms.h"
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

std::optional<ResolvedTag> ResolveLogLine(std::string_view line,
                                          const std::vector<std::string>& folders,
                                          bool* ambiguous) {
  if (ambiguous) *ambiguous = false;
  // An empty result of find means either "not found" or "conflicting files"; this flag tells them
  // apart, and only the first lets the next reading run.
  bool unclear = false;
  // A relative name is looked for in the make folders (all but the last, the home folder):
  // found in one, or the same file from several, it is that; different files of that name in
  // parallel sub-makes' folders leave it unclear. Found in none, the home folder decides.
  auto find = [&](const std::string& name, int32_t line_no) -> std::optional<ResolvedTag> {
    if (name.empty() || folders.empty()) return std::nullopt;
    if (name.front() == '/') {
      // The folder passed here has no effect, since an absolute name is only normalised.
      std::string resolved = ResolveLogFileName(folders.front(), name);
      if (FileExists(resolved)) return ResolvedTag{resolved, line_no};
      return std::nullopt;
    }
    std::optional<std::string> hit;
    for (size_t k = 0; k + 1 < folders.size(); ++k) {
      std::string resolved = ResolveLogFileName(folders[k], name);
      if (!FileExists(resolved)) continue;
      // Paths are compared as resolved text: "../top.h" seen from proj/sub/ and from proj/other/
      // gives proj/top.h both times, so it is no conflict.
      if (hit && *hit != resolved) {
        unclear = true;
        return std::nullopt;
      }
      if (!hit) hit = resolved;
    }
    if (hit) return ResolvedTag{*hit, line_no};
    std::string resolved = ResolveLogFileName(folders.back(), name);
    if (FileExists(resolved)) return ResolvedTag{resolved, line_no};
    return std::nullopt;
  };
  auto result = [&]() -> std::optional<ResolvedTag> {
    std::optional<LogLineTag> tag = ParseLogLine(line);
    if (tag) {
      if (auto found = find(tag->file_name, tag->line_no)) return found;
      if (unclear) return std::nullopt;
    }
    std::string plain = StripControlSequences(line);
    // Parsing again pays only if stripping changed the text; an unchanged line would give the same
    // tag.
    if (plain != line) {
      if (std::optional<LogLineTag> plain_tag = ParseLogLine(plain)) {
        if (auto found = find(plain_tag->file_name, plain_tag->line_no)) return found;
        if (unclear) return std::nullopt;
      }
    }
    for (const DiagnosticPlace& place : ExtraDiagnosticPlaces(plain)) {
      if (auto found = find(place.file, place.line_no)) return found;
      if (unclear) return std::nullopt;
    }
    return std::nullopt;
  }();
  if (ambiguous) *ambiguous = unclear;
  return result;
}

std::optional<std::string> DirectTagJumpCommand(std::string_view line,
                                                const std::vector<std::string>& folders,
                                                std::string_view editor_prog,
                                                std::string_view editor_opt) {
  // The command is formed from the line's own parse before any file test, so that a bad
  // option template is reported whatever the line names.
  std::optional<LogLineTag> tag = ParseLogLine(line);
  std::string resolved;
  // A provisional guess against the nearest folder, without a file test. With no tag it stays
  // empty and the line number is 0, which is enough to check the template.
  if (tag && !folders.empty()) resolved = ResolveLogFileName(folders.front(), tag->file_name);
  std::string command = EditorCommand(editor_prog, editor_opt, tag ? tag->line_no : 0, resolved);
  std::optional<ResolvedTag> found = ResolveLogLine(line, folders);
  if (!found) return std::nullopt;
  // The guess holds only if the lookup agrees. With folders sub and home, "top.h(4)" is first
  // formed for sub's top.h and rebuilt below when only home has one. Reading tag is sound here:
  // without a tag resolved is empty, and a found file never has an empty name.
  if (found->file == resolved && found->line_no == tag->line_no) return command;
  return EditorCommand(editor_prog, editor_opt, found->line_no, found->file);
}

std::optional<std::string> DirectTagJumpCommand(std::string_view line, std::string_view home,
                                                std::string_view editor_prog,
                                                std::string_view editor_opt) {
  return DirectTagJumpCommand(line, std::vector<std::string>{std::string(home)}, editor_prog,
                              editor_opt);
}

std::vector<std::string> TagJumpFolders(const std::vector<std::string>& make_folders,
                                        std::string_view home) {
  std::vector<std::string> folders;
  for (const std::string& folder : make_folders) {
    if (folder != home && DirectoryExists(folder)) folders.push_back(folder);
  }
  // Home goes in untested and last, so the list is never empty and its last entry can be treated
  // as home.
  folders.emplace_back(home);
  return folders;
}

std::vector<std::string> TagJumpFolders(const std::optional<std::string>& make_folder,
                                        std::string_view home) {
  return TagJumpFolders(
      make_folder ? std::vector<std::string>{*make_folder} : std::vector<std::string>{}, home);
}

std::string TagJumpWorkFolder(std::string_view line, const std::vector<std::string>& folders) {
  if (folders.empty()) return {};
  for (size_t k = 0; k + 1 < folders.size(); ++k) {
    // Each folder is tried as a list of its own, so files of one name in two folders cannot
    // conflict here: the nearest one holding the file wins.
    if (ResolveLogLine(line, {folders[k]})) return folders[k];
  }
  return folders.front();
}

std::string ToolEnvironmentBlock(const std::vector<std::string>& entries, std::string_view home) {
  std::string block;
  for (const std::string& entry : entries) {
    // The "=" belongs to the comparison, so a longer name such as MRVHOMEX is kept.
    if (entry.compare(0, 8, "MRVHOME=") == 0) continue;
    block += entry;
    block += '\0';
  }
  if (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
  block += "MRVHOME=";
  block += home;
  block += '\0';
  // A second NUL after the last entry's own marks the end of the block.
  block += '\0';
  return block;
}

namespace {

// A name holding a NUL byte names nothing: the system would see only the part before it.
bool StatName(const std::string& path, struct stat& st) {
  // stat follows symbolic links, so a link counts as what it points to, and a dangling one as
  // nothing.
  return !path.empty() && path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return StatName(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return StatName(path, st) && S_ISDIR(st.st_mode);
}

std::string LogExportFile(std::string_view home) { return std::string(home) + "$Morvane.tmp"; }

std::string ViewerCommand(std::string_view viewer_prog, std::string_view viewer_opt,
                          std::string_view export_file) {
  return QuoteText(viewer_prog) + " " + FormatOption(viewer_opt, {QuoteText(export_file)});
}

}  // namespace mrv
