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

/// A file and line that a line of output may name.
struct DiagnosticPlace {
  std::string file;
  int32_t line_no = 0;
  bool operator==(const DiagnosticPlace&) const = default;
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
/// Multibyte characters are never split; the Japanese words are compared in the bytes of cp.
std::vector<DiagnosticPlace> ExtraDiagnosticPlaces(std::string_view line,
                                                   const CodePage& cp = CodePage::Current());

}  // namespace mrv
