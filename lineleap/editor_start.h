#pragma once
// Starting the editor at the place a diagnostic line names: the editor argument from the option
// template, the test that the file exists, the program lookup and the start without waiting.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mrv::lineleap {

/// Longest formatted editor argument, in bytes (a 272-byte buffer).
inline constexpr size_t kMaxEditorArgument = 271;

/// Formats the editor argument from a printf-style template: when it contains "%d" the values
/// are line_no then file, otherwise file alone. "%%" is one percent sign; d, i, o, u, x, X take
/// an int and s a text, with printf's flags, width and precision. Values no conversion takes
/// are ignored. Any other conversion, one that does not fit its value, one with no value left,
/// or a result longer than kMaxEditorArgument gives nullopt.
std::optional<std::string> FormatEditorArgument(std::string_view tmpl, int line_no,
                                                std::string_view file);

/// The arguments in text: split at blanks (0x20) only, a run of blanks counting as one. Tabs
/// and double quotes are ordinary bytes, so a file name (which never holds a blank) arrives
/// whole whatever other bytes it holds.
std::vector<std::string> SplitAtBlanks(std::string_view text);

/// True when name, relative to the current folder, names a regular file (symbolic links
/// followed) whose own name does not begin with "." (the hidden files). Wildcards match as
/// glob(3) matches them, backslash being an ordinary byte; the literal name is tried first.
bool FindJumpFile(const std::string& name);

/// The file the editor program is started from: a name holding "/" as it stands; otherwise
/// the first executable regular file of that name in the current folder, then in each folder
/// of path_list (an empty entry is the current folder; null means "/bin:/usr/bin"). Empty when
/// there is none.
std::string FindProgram(const std::string& name, const char* path_list);

/// Starts program (found at path) with argv, without waiting: the child gets this process's
/// environment, folder and standard input, output and error, no other descriptor, default
/// signal dispositions and an empty signal mask. A file that is not an executable format is
/// run by /bin/sh, as execvp does. Returns 0, or the errno of the failure.
int SpawnDetached(const std::string& path, const std::vector<std::string>& argv);

/// A file to open and its line.
struct JumpPlace {
  std::string file;
  int line_no = 0;
  bool operator==(const JumpPlace&) const = default;
};

/// Where a line leads when its own parse (parsed_file and parsed_line, or none) found no file
/// in the current folder: that name in the home folder (MRVHOME, when set); then the line
/// without control sequences in the tool's forms and in the further forms
/// (ExtraDiagnosticPlaces), each name tried in the current folder and then in home. Only
/// literal names of visible regular files count; a name found in home comes back joined to it.
std::optional<JumpPlace> FindFurtherPlace(std::string_view line, const char* parsed_file,
                                          int parsed_line, const char* home);

/// Where line leads, as startEditorAt finds it: the line's own parse when FindJumpFile finds
/// its file, else FindFurtherPlace.
std::optional<JumpPlace> FindJumpPlace(std::string_view line, const char* home);

/// Parses line, formats the editor argument from tmpl, tests that the file exists and starts
/// editor with the formatted text split at blanks as its arguments (argv[0] is editor as
/// given). Where the line's own parse names no existing file, FindFurtherPlace (with MRVHOME)
/// gives the file and line. Returns 0 when the editor was started, -1 otherwise.
int startEditorAt(std::string_view line, const std::string& editor, std::string_view tmpl);

}  // namespace mrv::lineleap
