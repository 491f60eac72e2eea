#pragma once
// What kind of diagnostic a log line is, for colouring the log: a light reading of the plain
// text (a file and line, then the words after it), with no file-system access, so the view can
// ask it for every line it paints.

#include <string_view>

namespace mrv {

enum class LineKind {
  kPlain,    ///< names no file and line
  kError,    ///< error, fatal error, a failed make target, an undefined reference
  kWarning,  ///< warning
  kNote,     ///< a note, an include chain, or a file and line without a kind word
};

/// The kind of a plain log line (code-page bytes, no control sequences). A line counts only
/// when it names a place: "file:line" (GNU, make, ld, CMake), "file(line)" or "file(line,col)",
/// "file (line)", Python's `File "f", line n`, or the compiler-message form ("エラー"/"警告",
/// a code, the file, "line:"). The kind is the first kind word around the place: before it
/// (`In file included from`, `CMake Error at`) or after it (`error:`, `warning:`, `note:` and
/// their Japanese forms), the file name itself excluded. A test's panic is an error; the
/// reports of ToolReportPlaces that name no place of that kind (ESLint's rows by their word,
/// pytest's "E" lines as errors, the others by their kind word or as notes) count too.
LineKind ClassifyLogLine(std::string_view line);

}  // namespace mrv
