#pragma once
// The folders that make (and ninja) announce with "Entering directory" and "Leaving directory":
// a relative name in build output is relative to the folder still open above its line.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"

namespace mrv {

class ExecLogBuffer;

/// One announcement of a folder change.
struct MakeDirectoryMessage {
  bool entering = false;
  std::string folder;
  int level = 0;  ///< N of "make[N]:", 0 without brackets
  bool operator==(const MakeDirectoryMessage&) const = default;
};

/// Reads "PROG: Entering directory 'X'", "PROG[N]: Leaving directory 'X'" (the opening quote
/// may be "`"), and make's Japanese "PROG: ディレクトリ 'X' に入ります" / "... から出ます" (the
/// fixed words in the bytes of cp). Anything else is none.
std::optional<MakeDirectoryMessage> ReadMakeDirectoryMessage(
    std::string_view line, const CodePage& cp = CodePage::Current());

/// The level of a line that make itself printed: N of "make[N]: ...", 0 of "make: ..." (the
/// program word make, gmake or a name ending in "-make", with or without a folder); none for
/// any other line.
std::optional<int> MakeLineLevel(std::string_view line);

/// Finds the folder still open above a line, fed the output lines from the one just above it
/// upward. A "Leaving" closes the nearest "Entering" of the same folder above it, so nested and
/// interleaved (parallel) makes pair up. A relative folder (ninja -C build) is taken within the
/// folder open above its own line. Sub-makes of the same or a deeper level still open further
/// up run in parallel with the nearest one: their folders are kept too, nearest first.
class MakeDirectoryScan {
 public:
  explicit MakeDirectoryScan(const CodePage& cp = CodePage::Current()) : cp_(cp) {}
  /// The line is make's own at that level (MakeLineLevel): that make works in the folder it
  /// announced itself, so only announcements of that level count (the nearest, then parallel
  /// siblings'); deeper ones are sub-makes', and reaching its parent's means it announced none
  /// (the home folder).
  void SetOwnLevel(int level) { own_level_ = level; }
  /// Feeds the next line upward; returns true once the answer is known (feed no more).
  bool Feed(std::string_view line);
  /// The open folder with a trailing "/", relative ones resolved against home at the top; none
  /// when no folder is open (the caller then works in the home folder itself).
  std::optional<std::string> Folder(std::string_view home) const;
  /// Folder() followed by the folders of the parallel sub-makes still open, nearest first.
  std::vector<std::string> Folders(std::string_view home) const;

 private:
  const CodePage& cp_;
  std::map<std::string, size_t> closed_;
  std::vector<std::string> open_;      ///< innermost first; only the last may be absolute
  std::vector<std::string> parallel_;  ///< absolute folders open beside open_.front()
  int level_ = -1;                     ///< level of the nearest open absolute folder
  int own_level_ = -1;                 ///< level of make's own line, -1 for other lines
  bool done_ = false;
};

/// The output line that log line i belongs to, its pieces re-joined.
std::string LogOutputLine(const ExecLogBuffer& log, size_t i);

/// The folder make announced open above log line i (output lines re-joined, control sequences
/// dropped), or none.
std::optional<std::string> OpenMakeDirectory(const ExecLogBuffer& log, size_t i,
                                             std::string_view home);
/// The same, followed by the folders of parallel sub-makes still open (MakeDirectoryScan).
std::vector<std::string> OpenMakeDirectories(const ExecLogBuffer& log, size_t i,
                                             std::string_view home);

}  // namespace mrv
