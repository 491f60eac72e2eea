#pragma once
// The environment of a build: the workbench's process environment, overlaid by the MRV
// variables, by the COMMON section and by the project's environment set. It is kept as a list
// of NAME=VALUE texts in case-blind order (what the environment page shows) and serialised into
// the block that a started program gets.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"

namespace mrv {

/// A composition whose block is this size or more is refused.
inline constexpr size_t kEnvBlockLimit = 4096;
/// The message of the size rule (UTF-8 source text; shown in the code page).
inline constexpr const char* kEnvTooLargeMessage = "環境変数領域が足りません";

/// The text before the first "=", trimmed of codes 0 to 32; empty when entry has fewer than
/// 2 characters or no "=".
std::string EnvEntryName(std::string_view entry);
/// The text after the first "=", trimmed; empty under the same two conditions.
std::string EnvEntryValue(std::string_view entry);
/// The span from the first "%" to the second one, both included; empty when there are not two.
std::string FirstPercentRef(std::string_view text);

/// The values of the MRV variables before they become entries. Paths in the code page, POSIX
/// style; the drive variables are always empty on this platform.
struct MrvValues {
  std::string program_folder;  ///< the workbench's folder, no trailing "/" (unless the root)
  std::string editor_prog;
  std::string filer_prog;
  std::string tool1_prog;
  std::string tool2_prog;
  std::string tool3_prog;
  std::string home_folder;  ///< HomeFolder of the selected project
};

/// The MRV entries "MRVDIR=..." to "MRVHOMEPATH=...", in the order they are applied. MRVHOME
/// is the home folder without one trailing "/" (the root stays "/"), MRVHOMEPATH its folder.
std::vector<std::string> MrvEntries(const MrvValues& values,
                                    const CodePage& cp = CodePage::Current());

/// The workbench's own process environment, entries in the order the process holds them.
std::vector<std::string> ProcessEnvironment();

/// The composed environment: entries in ascending case-blind order (ASCII letters folded, the
/// bytes of multibyte characters compared as they are; equal keys keep their arrival order).
class ComposedEnvironment {
 public:
  explicit ComposedEnvironment(const CodePage& cp = CodePage::Current()) : cp_(&cp) {}

  /// Empties the list.
  void Clear() {
    entries_.clear();
    total_bytes_ = 0;
    work_spent_ = 0;
  }
  /// Adds an entry at its sorted place as it stands (no comment check, expansion or
  /// replacement): how the process environment is taken over.
  void Add(std::string entry);
  /// Applies one line: a line starting with "/" is ignored; otherwise its %NAME% references
  /// are expanded, an entry of the same name (case-blind; entries without "=" never match)
  /// is removed, and the line is added. Once the composition holds more than 64 MiB, or its
  /// expansions have rewritten 64 MiB, lines are added without expansion.
  void PutEnvEntry(std::string_view entry);
  /// text with its %NAME% references replaced by the values in this list. Adjacent percent
  /// signs stop the expansion; every occurrence of a reference is replaced case-blind and the
  /// scan restarts from the front. A reference met again wholly inside the text that its own
  /// value brought in (a self-referring value) is left as written and the scan goes on after
  /// it; one that only opens there and closes in the text after it expands as usual. A
  /// replacement that would make the text more than 2 MiB longer than it came, or work beyond
  /// 8 MiB rewritten for one text, stops the expansion with the rest as written (only texts
  /// that grow or loop without end, or far beyond what a block can hold, get there).
  std::string ExpandEnvRefs(std::string_view text) const;

  /// The entries in list order.
  std::vector<std::string> Entries() const;
  size_t size() const { return entries_.size(); }
  const std::string& operator[](size_t i) const { return entries_[i].text; }

  /// 1 plus the sum over all entries of (length + 1): the size of the block.
  size_t BlockSize() const;
  /// Each entry followed by a NUL, then one more NUL: exactly BlockSize() bytes. Throws
  /// MrvError with the size rule's message when the block would be kEnvBlockLimit or more
  /// (callers check the size first; this keeps an oversized block from ever being built).
  std::string MakeEnvironmentBlock() const;

 private:
  struct Entry {
    std::string text;
    std::string key;  ///< the text with single-byte letters folded to upper case
  };
  std::string Fold(std::string_view text) const;
  /// True when text folds to key (key already folded).
  bool FoldedEquals(std::string_view text, std::string_view key) const;
  /// Index of the first entry whose text before its first "=" equals name (case-blind), or -1.
  long FindName(std::string_view name) const;

  const CodePage* cp_;
  std::vector<Entry> entries_;
  size_t total_bytes_ = 0;         ///< sum of the entries' lengths
  mutable size_t work_spent_ = 0;  ///< bytes rewritten by expansions since Clear
};

/// Rebuilds env: the process environment as it is, then the MRV entries, the COMMON lines and
/// the set lines through PutEnvEntry, each in the order given. Returns the block size.
size_t ComposeEnvironment(ComposedEnvironment& env, const std::vector<std::string>& process_env,
                          const std::vector<std::string>& mrv_entries,
                          const std::vector<std::string>& common_lines,
                          const std::vector<std::string>& set_lines);

}  // namespace mrv
