/*
 * Turns one line of build or tool output into an existing file and a line number, and forms the
 * command lines that open it. The folder-only ResolveLogLine tries each reading of the line
 * against the make folders and then home. The overload with context calls it first, and goes on to
 * wider places when that found nothing and met no conflict. DirectTagJumpCommand and
 * TagJumpWorkFolder build on these two, so the order of folders matters throughout: nearest first,
 * home last. Nothing is cached between calls; the disk is looked at afresh each time.
 */
#include "core/tag_jump.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/control_sequences.h"
#include "core/diagnostic_forms.h"
#include "core/log_line_parser.h"
#include "core/option_format.h"
#include "core/path_rules.h"
#include "core/quoting.h"

namespace mrv {

std::string TagJumpToolCommand(std::string_view tool_path, std::string_view line,
                               std::string_view editor_prog, std::string_view editor_opt) {
  // The editor options go out as an unformatted template, so a "%d" in them reaches the tool as it
  // stands. Quoting keeps the whole log line one argument; a quote inside it is doubled.
  return QuoteText(tool_path) + " " + QuoteText(line) + " " + QuoteText(editor_prog) + " " +
         QuoteText(editor_opt);
}

std::string EditorCommand(std::string_view editor_prog, std::string_view editor_opt,
                          int32_t line_no, std::string_view file) {
  // Quoted before it is formatted in, so a name with blanks stays one argument after the options
  // are split.
  std::string quoted = QuoteText(file);
  // The values are passed in a fixed order, line then file. "+%d %s" with 27 and /p/main.c gives
  // +27 "/p/main.c", while "%s /j%d" meets the number first and throws.
  std::string options = editor_opt.find("%d") != std::string_view::npos
                            ? FormatOption(editor_opt, {int64_t{line_no}, quoted})
                            : FormatOption(editor_opt, {quoted});
  // The options stay unquoted as a whole so that they can hold several arguments: "-l %d" becomes
  // "-l" and "27".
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
  // Tells "not found, try the next reading" from "found in conflict, stop". Both give nullopt from
  // find, so each caller of find has to test this flag after a miss.
  bool unclear = false;
  // A relative name is looked for in the make folders (all but the last, the home folder):
  // found in one, or the same file from several, it is that; different files of that name in
  // parallel sub-makes' folders leave it unclear. Found in none, the home folder decides.
  std::string target;  // make's failed target of the reading being tried
  // Reads target by reference, so target must be set before the call. It is still empty for the
  // two ParseLogLine readings, which therefore pass the rule test on existence alone.
  auto find = [&](const std::string& name, int32_t line_no) -> std::optional<ResolvedTag> {
    if (name.empty() || folders.empty()) return std::nullopt;
    if (name.front() == '/') {
      std::string resolved = ResolveLogFileName(folders.front(), name);
      if (FileExists(resolved) && PlaceFitsFile(resolved, line_no, target))
        return ResolvedTag{resolved, line_no};
      return std::nullopt;
    }
    std::optional<std::string> hit;
    // Goes through every make folder even after a hit, because a later one may hold a different
    // file. With Makefile in both sub/ and other/ the result is unclear; "../top.h" leads to one
    // path from both and is accepted.
    for (size_t k = 0; k + 1 < folders.size(); ++k) {
      std::string resolved = ResolveLogFileName(folders[k], name);
      // A file that fails the rule test does not count towards a conflict, so make's target can
      // settle which of two Makefiles is meant.
      if (!FileExists(resolved) || !PlaceFitsFile(resolved, line_no, target)) continue;
      if (hit && *hit != resolved) {
        unclear = true;
        return std::nullopt;
      }
      if (!hit) hit = resolved;
    }
    if (hit) return ResolvedTag{*hit, line_no};
    std::string resolved = ResolveLogFileName(folders.back(), name);
    if (FileExists(resolved) && PlaceFitsFile(resolved, line_no, target))
      return ResolvedTag{resolved, line_no};
    return std::nullopt;
  };
  // Called on the spot, so that each early return inside still passes the line below that reports
  // the flag to the caller.
  auto result = [&]() -> std::optional<ResolvedTag> {
    std::optional<LogLineTag> tag = ParseLogLine(line);
    if (tag) {
      if (auto found = find(tag->file_name, tag->line_no)) return found;
      if (unclear) return std::nullopt;
    }
    std::string plain = StripControlSequences(line);
    // When stripping changed nothing, a second parse would only repeat the first, so it is
    // skipped.
    if (plain != line) {
      if (std::optional<LogLineTag> plain_tag = ParseLogLine(plain)) {
        if (auto found = find(plain_tag->file_name, plain_tag->line_no)) return found;
        if (unclear) return std::nullopt;
      }
    }
    for (const DiagnosticPlace& place : ExtraDiagnosticPlaces(plain)) {
      // Set anew for each place, even to empty; otherwise the target of an earlier place would go
      // on rejecting files for this one.
      target = place.target;
      if (auto found = find(place.file, place.line_no)) return found;
      if (unclear) return std::nullopt;
    }
    return std::nullopt;
  }();
  if (ambiguous) *ambiguous = unclear;
  return result;
}

bool PlaceFitsFile(const std::string& file, int32_t line_no, const std::string& target) {
  if (target.empty()) return true;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return LineInRuleOf(text.str(), line_no, target);
}

namespace {

namespace fs = std::filesystem;

// Folders a tree search passes over: hidden ones and the output of package managers.
bool SkippedFolder(const fs::path& path) {
  // Looks at the last part of the path alone. Both callers pass entries found below their root, so
  // a root with a hidden name is itself still searched.
  const std::string name = path.filename().string();
  return name.empty() || name[0] == '.' || name == "node_modules" || name == "target" ||
         name == "__pycache__";
}

}  // namespace

std::optional<std::string> FindUniqueInTree(const std::string& root, std::string_view tail) {
  if (root.empty() || tail.empty() || tail.front() == '/') return std::nullopt;
  std::error_code ec;
  constexpr size_t kMaxEntries = 200000;
  size_t seen = 0;
  std::optional<std::string> hit;
  // The leading "/" makes the match begin at a whole path part: "zpipe.c" fits /p/zlib/zpipe.c but
  // not /p/myzpipe.c.
  const std::string suffix = "/" + std::string(tail);
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Past the limit even a hit already found is given up, since the rest of the tree could hold a
    // second one.
    if (++seen > kMaxEntries) return std::nullopt;
    const fs::directory_entry& entry = *it;
    if (entry.is_directory(ec)) {
      // Takes effect on the next increment, which would otherwise step into this folder.
      if (SkippedFolder(entry.path()) || entry.is_symlink(ec)) it.disable_recursion_pending();
      continue;
    }
    const std::string path = entry.path().string();
    if (path.size() < suffix.size() ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    if (!FileExists(path)) continue;
    // Two matches are as good as none: u.c in both dup/one and dup/two gives no answer, and the
    // walk stops there.
    if (hit) return std::nullopt;
    hit = path;
  }
  return hit;
}

// The order of the result counts, as callers take the first folder that fits: for each file found,
// the folders it lists, then its own.
std::vector<std::string> CompileFolders(const std::string& root) {
  std::vector<std::string> folders;
  if (root.empty()) return folders;
  auto add = [&](std::string folder) {
    if (folder.empty()) return;
    // The separator is added before normalising and comparing, so "/b/out" and "/b/out/" are kept
    // once.
    if (folder.back() != '/') folder += '/';
    folder = NormalizePath(folder);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(std::move(folder));
  };
  auto read = [&](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    constexpr std::string_view kKey = "\"directory\"";
    // A plain text scan, not a JSON parse. It stops once 64 distinct folders are held, though the
    // file's own folder is still added after the loop.
    for (size_t at = json.find(kKey); at != std::string::npos && folders.size() < 64;
         at = json.find(kKey, at + 1)) {
      // Takes the text between the next two quotes after the key's colon. A missing colon gives
      // npos, from which the search for a quote also gives npos, and the loop ends at the test
      // below.
      size_t open = json.find('"', json.find(':', at + kKey.size()));
      size_t close = open == std::string::npos ? open : json.find('"', open + 1);
      if (close == std::string::npos) break;
      std::string folder = json.substr(open + 1, close - open - 1);
      // Escapes are not decoded here, so a value with a backslash is passed over rather than
      // misread, and so is a relative one.
      if (!folder.empty() && folder.front() == '/' && folder.find('\\') == std::string::npos)
        add(folder);
    }
    add(file.parent_path().string());
  };
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  size_t seen = 0;
  // Reaching this limit keeps the folders gathered so far, unlike FindUniqueInTree, where an
  // incomplete search proves nothing.
  for (; !ec && it != fs::recursive_directory_iterator() && ++seen < 20000; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    if (entry.is_directory(ec)) {
      // Direct children of root have depth 0. So root/a/b/compile_commands.json is read, while the
      // folder root/a/b/c, at depth 2, is not entered.
      if (it.depth() >= 2 || SkippedFolder(entry.path())) it.disable_recursion_pending();
      continue;
    }
    if (entry.path().filename() == "compile_commands.json") read(entry.path());
  }
  return folders;
}

std::optional<ResolvedTag> ResolveLogLine(std::string_view line,
                                          const std::vector<std::string>& folders,
                                          const TagJumpContext& context, bool* ambiguous) {
  bool unclear = false;
  std::optional<ResolvedTag> found = ResolveLogLine(line, folders, &unclear);
  if (ambiguous) *ambiguous = unclear;
  // A conflict between make folders ends the search here as well; going on could pick a file that
  // the first search refused to guess at.
  if (found || unclear) return found;
  std::string plain = StripControlSequences(line);
  // Gathered in order of preference, which decides between readings that fit the same folder.
  std::vector<DiagnosticPlace> places;
  if (std::optional<LogLineTag> tag = ParseLogLine(line))
    places.push_back({tag->file_name, tag->line_no, PlaceLookup::kPath, {}});
  if (std::optional<LogLineTag> tag = ParseLogLine(plain))
    places.push_back({tag->file_name, tag->line_no, PlaceLookup::kPath, {}});
  for (DiagnosticPlace& place : ExtraDiagnosticPlaces(plain)) places.push_back(std::move(place));
  for (DiagnosticPlace& place : ToolReportPlaces(plain))
    if (place.lookup == PlaceLookup::kHeaderFile || place.lookup == PlaceLookup::kSourcePath)
      places.push_back(std::move(place));
  auto in_folder = [&](const std::string& folder,
                       const DiagnosticPlace& place) -> std::optional<ResolvedTag> {
    // An absolute name does not depend on the folder, so trying it in each would add nothing.
    if (place.file.empty() || place.file.front() == '/') return std::nullopt;
    std::string resolved = ResolveLogFileName(folder, place.file);
    if (FileExists(resolved) && PlaceFitsFile(resolved, place.line_no, place.target))
      return ResolvedTag{resolved, place.line_no};
    return std::nullopt;
  };
  // The folder is the outer loop: an earlier folder wins over an earlier reading. The first hit is
  // taken, with no check for a different file in a later folder.
  for (const std::string& folder : context.extra_folders)
    for (const DiagnosticPlace& place : places)
      if (auto hit = in_folder(folder, place)) return hit;
  for (const DiagnosticPlace& place : places) {
    if (place.lookup == PlaceLookup::kHeaderFile && !context.header_file.empty() &&
        FileExists(context.header_file))
      return ResolvedTag{NormalizePath(context.header_file), place.line_no};
    if (place.lookup == PlaceLookup::kBaseName || place.lookup == PlaceLookup::kSourcePath) {
      if (auto file = FindUniqueInTree(context.tree_root, place.file))
        return ResolvedTag{NormalizePath(*file), place.line_no};
    }
  }
  // Names relative to where the objects were compiled (a sanitizer's or debugger's frames).
  bool relative = false;
  // Checked beforehand because CompileFolders walks the tree and reads files, which is wasted when
  // no reading has a relative name.
  for (const DiagnosticPlace& place : places)
    relative = relative || (place.lookup == PlaceLookup::kPath && !place.file.empty() &&
                            place.file.front() != '/');
  if (relative) {
    for (const std::string& folder : CompileFolders(context.tree_root))
      for (const DiagnosticPlace& place : places)
        if (auto hit = in_folder(folder, place)) return hit;
  }
  return std::nullopt;
}

std::optional<std::string> DirectTagJumpCommand(std::string_view line,
                                                const std::vector<std::string>& folders,
                                                std::string_view editor_prog,
                                                std::string_view editor_opt) {
  // An empty context adds nothing to the folder lookup: it has no extra folders or header file,
  // and both tree searches return at once on an empty root.
  return DirectTagJumpCommand(line, folders, editor_prog, editor_opt, TagJumpContext{});
}

std::optional<std::string> DirectTagJumpCommand(std::string_view line,
                                                const std::vector<std::string>& folders,
                                                std::string_view editor_prog,
                                                std::string_view editor_opt,
                                                const TagJumpContext& context) {
  // The command is formed from the line's own parse before any file test, so that a bad
  // option template is reported whatever the line names.
  std::optional<LogLineTag> tag = ParseLogLine(line);
  std::string resolved;
  if (tag && !folders.empty()) resolved = ResolveLogFileName(folders.front(), tag->file_name);
  std::string command = EditorCommand(editor_prog, editor_opt, tag ? tag->line_no : 0, resolved);
  std::optional<ResolvedTag> found = ResolveLogLine(line, folders, context);
  if (!found) return std::nullopt;
  // The command formed above assumed the first folder. If the file turned up elsewhere, say top.h
  // in home rather than in sub/, it has to be formed again.
  if (tag && found->file == resolved && found->line_no == tag->line_no) return command;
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
    // The comparison is by text, so home must be spelled the same way in both, trailing separator
    // included.
    if (folder != home && DirectoryExists(folder)) folders.push_back(folder);
  }
  // Added without an existence test, so the result is never empty and its last entry is home, as
  // ResolveLogLine expects.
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
    // Each folder is tried alone, as a list of one, so no conflict can arise: the nearest that
    // holds the file wins. An existing absolute name fits the first one tried.
    if (ResolveLogLine(line, {folders[k]})) return folders[k];
  }
  // Also the answer when just home holds the file; MRVHOME in the tool's environment then leads it
  // there.
  return folders.front();
}

std::string TagJumpWorkFolder(std::string_view line, const std::vector<std::string>& folders,
                              const TagJumpContext& context) {
  if (folders.empty()) return {};
  for (size_t k = 0; k + 1 < folders.size(); ++k) {
    if (ResolveLogLine(line, {folders[k]})) return folders[k];
  }
  if (ResolveLogLine(line, {folders.back()})) {
    // A debugger's or sanitizer's name relative to a build folder: the tool reads it there.
    std::vector<DiagnosticPlace> reports = ToolReportPlaces(StripControlSequences(line));
    for (const DiagnosticPlace& place : reports) {
      // A name that home itself holds needs no build folder, so the search moves on to the next
      // place.
      if (place.lookup != PlaceLookup::kPath || place.file.empty() || place.file.front() == '/' ||
          FileExists(ResolveLogFileName(folders.back(), place.file)))
        continue;
      for (const std::string& folder : CompileFolders(context.tree_root))
        if (FileExists(ResolveLogFileName(folder, place.file))) return folder;
    }
    return folders.front();
  }
  // Found only in context: the tool works in that folder.
  TagJumpContext folders_only;
  for (const std::string& folder : context.extra_folders) {
    // One folder at a time, with header file and tree root left empty, so a hit shows that this
    // very folder resolved the line.
    folders_only.extra_folders = {folder};
    if (ResolveLogLine(line, {folders.back()}, folders_only)) return folder;
  }
  // A line resolved through the header file or the tree search may fit no compile folder; the
  // first folder is then returned below.
  if (ResolveLogLine(line, folders, context)) {
    for (const std::string& folder : CompileFolders(context.tree_root))
      if (ResolveLogLine(line, {folder})) return folder;
  }
  return folders.front();
}

std::string ToolEnvironmentBlock(const std::vector<std::string>& entries, std::string_view home,
                                 std::string_view header_file) {
  std::vector<std::string> kept;
  for (const std::string& entry : entries)
    if (entry.compare(0, 8, "MRVFILE=") != 0) kept.push_back(entry);
  if (!header_file.empty()) kept.push_back("MRVFILE=" + std::string(header_file));
  return ToolEnvironmentBlock(kept, home);
}

std::string ToolEnvironmentBlock(const std::vector<std::string>& entries, std::string_view home) {
  std::string block;
  for (const std::string& entry : entries) {
    if (entry.compare(0, 8, "MRVHOME=") == 0) continue;
    block += entry;
    // Appended as a character; as a string literal it would count as empty and add nothing.
    block += '\0';
  }
  if (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
  block += "MRVHOME=";
  block += home;
  block += '\0';
  // The NUL before this one ends the last entry, and this one ends the block. No entries and home
  // "/" give "MRVHOME=/" and two NULs, 11 bytes.
  block += '\0';
  return block;
}

namespace {

// A name holding a NUL byte names nothing: the system would see only the part before it.
bool StatName(const std::string& path, struct stat& st) {
  return !path.empty() && path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a file counts and a dangling one does not. st is read only
  // after stat has succeeded.
  return StatName(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return StatName(path, st) && S_ISDIR(st.st_mode);
}

// Joined as plain text: without its trailing separator, home "/h" would give "/h$Morvane.tmp".
std::string LogExportFile(std::string_view home) { return std::string(home) + "$Morvane.tmp"; }

std::string ViewerCommand(std::string_view viewer_prog, std::string_view viewer_opt,
                          std::string_view export_file) {
  // The one value is text, so "%d" in the viewer options throws.
  return QuoteText(viewer_prog) + " " + FormatOption(viewer_opt, {QuoteText(export_file)});
}

}  // namespace mrv
