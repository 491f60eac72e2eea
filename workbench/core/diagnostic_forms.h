#pragma once
// Forms of diagnostic lines that the two tag-jump parsers try after their own: what compilers,
// linkers, make, CMake and Python print today. A reading counts only when its file exists, so
// these give candidates, best first, and the caller tests them in turn.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"

namespace mrv {

/// How a reading's file is found.
enum class PlaceLookup {
  kPath,        ///< the name relative to the line's folders (or absolute)
  kBaseName,    ///< a bare file name: the one file of that name in the tree
  kSourcePath,  ///< a path under some source folder of the tree (a JVM class's package path)
  kHeaderFile,  ///< no name: the file that the report's header line above named
};

/// A file and line that a line of output may name.
struct DiagnosticPlace {
  std::string file;
  int32_t line_no = 0;
  PlaceLookup lookup = PlaceLookup::kPath;
  /// make's failed target: the line must lie in the rule of this target.
  std::string target{};
  /// The same file and line (how each is looked up aside).
  bool operator==(const DiagnosticPlace& other) const {
    return file == other.file && line_no == other.line_no;
  }
};

/// The readings of line (plain text: control sequences already removed), best first:
/// - "F:L" from the line's start, F taken up to the first ":" followed by digits, and the
///   digits ended by anything but a letter, digit or "_" ("a.c:3:5: error", "a.c:3:text",
///   "CMakeLists.txt:10 (include)", "p.y:4.7-9: error");
/// - the same after gcc's include chain ("In file included from ", "from ", and the Japanese
///   "次のファイルから読み込み:" and "次から読み込み:");
/// - the same after a linker's word ("ld:", "/usr/bin/ld:", "x86_64-linux-gnu-ld.bfd:");
/// - lld's ">>> referenced by F:L (G:L)" and ">>> defined at F:L (G:L)": G, then F;
/// - gcc's "inlined from 'f' at F:L:C:";
/// - make's "*** [F:L: target] Error n" (after the "["), and "make: [F:L: target] Error n
///   (ignored)";
/// - "CMake Error at F:L (command):" and CMake's other kinds ("CMake ... at ");
/// - Python's "File "F", line L" (and "\"F\", line L" without the word);
/// - "F(L)" and "F(L,C)", F the text before the first "(" trimmed.
/// then the forms of ToolReportPlaces that name their file in the line (kPath, kBaseName).
/// Multibyte characters are never split; the Japanese words are compared in the bytes of cp.
std::vector<DiagnosticPlace> ExtraDiagnosticPlaces(std::string_view line,
                                                   const CodePage& cp = CodePage::Current());

/// The readings of the reports of test runners, debuggers, sanitizers and linters:
/// - rustc's "--> F:L:C" and "::: F:L:C", a panic's "panicked at F:L:C:" (and the older
///   "panicked at 'msg', F:L:C"), a backtrace's "at F:L:C", a doctest's "F - item (line L)";
/// - sanitizer and debugger frames "#N 0x... in f F:L:C", "#N 0x... in f (...) at F:L", and
///   "SUMMARY: ...Sanitizer: kind F:L in f";
/// - valgrind's "==N==    by 0x...: f (F:L)" (a bare name is kBaseName);
/// - JVM frames "at pkg.sub.Class.method(Class.java:L)" (kSourcePath "pkg/sub/Class.java");
/// - shellcheck's "In F line L:"; pytest's "E     File "F", line L";
/// - ESLint's rows "  L:C  error  message  rule" (kHeaderFile).
std::vector<DiagnosticPlace> ToolReportPlaces(std::string_view line,
                                              const CodePage& cp = CodePage::Current());

/// False when line line_no of the make file text plainly lies in the rule of something else
/// than target: the nearest rule header at or above it (a line outside a recipe with a ":"
/// that is not an assignment) names neither the target nor a pattern ("%") or a variable.
bool LineInRuleOf(std::string_view makefile_text, int32_t line_no, std::string_view target);

}  // namespace mrv
