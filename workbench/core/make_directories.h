#pragma once
// The folders that make (and ninja) announce with "Entering directory" and "Leaving directory":
// a relative name in build output is relative to the folder still open above its line.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/codepage.h"
#include "core/exec_log_buffer.h"

namespace mrv {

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
  /// Feeds an announcement already read (make_line: the line is make's own, MakeLineLevel).
  bool Feed(const MakeDirectoryMessage& message, bool make_line);
  /// For make's own line whose make announced no folder: the folder its parent announced
  /// (where such a sub-make runs), resolved as Folder() resolves; none otherwise.
  std::optional<std::string> ParentFolder(std::string_view home) const;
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
  std::string parent_;  ///< the parent's folder where make's own line found none of its level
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

/// A source file that a compiler's command line compiles ("gcc ... -c lib/x.c -o x.o").
struct CompiledSource {
  std::string file;    ///< as the line names it
  std::string within;  ///< the folder of a leading "cd dir &&", else empty
  bool operator==(const CompiledSource&) const = default;
};

/// The sources a compile line ("-c" and a word ending in a source suffix, not the value of
/// -o, -MF and the like) names; none for any other line.
std::vector<CompiledSource> ReadCompiledSources(std::string_view line);

/// What a log line's names may be relative to, besides the make folders: what the build said
/// about itself above (or, for go test, below) the line.
struct LogLineContext {
  std::vector<std::string> make_folders;   ///< OpenMakeDirectories
  std::vector<std::string> extra_folders;  ///< tried after make_folders and home found nothing
  std::string header_file;                 ///< the file a lint report's header named above
};

/// The make folders and the other contexts of a log, kept while its lines arrive, so that a
/// tag jump looks its line's context up instead of rescanning the log above it. Fed the
/// complete lines of the log once each, in order (Add), and emptied with it (Reset); the
/// folders it gives are those OpenMakeDirectories gives.
class LogContextIndex {
 public:
  explicit LogContextIndex(const CodePage& cp = CodePage::Current());
  void Reset();
  /// Lines [first, end) of log are complete; lines already seen are passed over.
  void Add(const ExecLogBuffer& log, size_t first, size_t end);
  /// Lines seen so far.
  size_t Covered() const { return seen_; }
  /// OpenMakeDirectories(log, i, home), from the index (lines above i not yet added are
  /// added first).
  std::vector<std::string> MakeFolders(const ExecLogBuffer& log, size_t i, std::string_view home);
  /// All contexts of log line i.
  LogLineContext Context(const ExecLogBuffer& log, size_t i, std::string_view home);

 private:
  enum class Kind {
    kDirectory,
    kCargoPackage,
    kGoPackage,
    kLintHeader,
    kChangeFolder,
    kCompileSource
  };
  struct Entry {
    size_t line;  ///< first log line of the output line
    Kind kind;
    MakeDirectoryMessage message;  ///< kDirectory
    bool make_line = false;
    std::string text;    ///< the folder, package path or file
    std::string within;  ///< kCompileSource: the folder of the line's "cd dir &&"
  };
  void Finish(size_t first, std::string_view joined, bool candidate);
  MakeDirectoryScan Scan(const ExecLogBuffer& log, size_t i, std::string_view home);
  void AddCompiledFolders(const ExecLogBuffer& log, size_t i, std::string_view home,
                          LogLineContext& context);
  const CodePage& cp_;
  std::string japanese_;
  std::vector<Entry> entries_;
  /// Base name of a compiled source -> its kCompileSource entries, in log order.
  std::unordered_map<std::string, std::vector<size_t>> sources_;
  size_t seen_ = 0;
  OutputLineJoiner joiner_;  ///< a cut output line whose end has not come yet
};

}  // namespace mrv
