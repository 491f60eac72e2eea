#pragma once
// The environment of a build: the workbench's process environment, overlaid by the MRV
// variables, by the COMMON section and by the project's environment set. It is kept as a list
// of NAME=VALUE texts in case-blind order (what the environment page shows) and serialised into
// the block that a started program gets.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"

namespace mrv {

/// What a started program can be given (what execve accepts): an entry of this many bytes or
/// more is refused (the kernel's MAX_ARG_STRLEN, counting the entry's NUL).
inline constexpr size_t kEnvEntryLimit = 128 * 1024;
/// The largest block a started program can be given: half of sysconf(_SC_ARG_MAX), which
/// arguments and environment share; the other half is left to the command line. A composition
/// with a larger block, or with an entry of kEnvEntryLimit bytes or more, is refused.
size_t EnvBlockLimit();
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
    order_ = {};
    total_bytes_ = 0;
    block_bytes_ = 1;
    cut_entries_ = 0;
    work_spent_ = 0;
  }
  /// Adds an entry at its sorted place as it stands (no comment check, expansion or
  /// replacement): how the process environment is taken over.
  void Add(std::string_view entry);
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

  /// The entries in list order. An entry of kEnvEntryLimit bytes or more is refused whatever
  /// else the composition holds: it is kept cut to its first kEnvEntryLimit bytes, so that a
  /// huge line costs neither memory nor time, while BlockSize() counts its full length.
  std::vector<std::string> Entries() const;
  size_t size() const { return entries_.size(); }
  const std::string& operator[](size_t i) const { return At(i).text; }
  /// True when entry i was cut (its full length is kEnvEntryLimit or more).
  bool IsCut(size_t i) const { return At(i).full_size != At(i).text.size(); }

  /// 1 plus the sum over all entries of (length + 1): the size of the block.
  size_t BlockSize() const;
  /// The size rule: every entry shorter than kEnvEntryLimit and the block no larger than
  /// EnvBlockLimit().
  bool FitsLimit() const;
  /// Each entry followed by a NUL, then one more NUL: exactly BlockSize() bytes. Throws
  /// MrvError with the size rule's message when the composition does not fit the limit
  /// (callers check first; this keeps an oversized block from ever being built).
  std::string MakeEnvironmentBlock() const;

 private:
  struct Entry {
    std::string text;
    std::string key;       ///< the text with single-byte letters folded to upper case
    size_t full_size = 0;  ///< the length before a cut
  };
  /// Orders by key; heterogeneous so that a bare key can be looked up. Equal keys stay in
  /// arrival order (a multiset inserts at the end of an equal range).
  struct ByKey {
    using is_transparent = void;
    bool operator()(const Entry& a, const Entry& b) const { return a.key < b.key; }
    bool operator()(const Entry& a, std::string_view k) const { return a.key < k; }
    bool operator()(std::string_view k, const Entry& b) const { return k < b.key; }
  };
  using EntrySet = std::multiset<Entry, ByKey>;

  std::string Fold(std::string_view text) const;
  /// True when text folds to key (key already folded).
  bool FoldedEquals(std::string_view text, std::string_view key) const;
  /// The first entry whose text before its first "=" equals name (case-blind), or end.
  EntrySet::const_iterator FindName(std::string_view name) const;
  /// Entry i in list order (the index is rebuilt after a change, at the first such access).
  const Entry& At(size_t i) const;

  const CodePage* cp_;
  EntrySet entries_;
  /// The entries in list order, made again at the first access after a change. A copy points
  /// into its own set, so it starts stale; a move keeps the nodes and with them the pointers.
  struct OrderIndex {
    std::vector<const Entry*> rows;
    bool stale = false;
    OrderIndex() = default;
    OrderIndex(const OrderIndex&) : stale(true) {}
    OrderIndex& operator=(const OrderIndex&) {
      rows.clear();
      stale = true;
      return *this;
    }
    OrderIndex(OrderIndex&&) = default;
    OrderIndex& operator=(OrderIndex&&) = default;
  };
  mutable OrderIndex order_;
  /// Removes an entry, keeping the totals.
  void Erase(EntrySet::const_iterator at);

  size_t total_bytes_ = 0;         ///< sum of the entries' kept lengths
  size_t block_bytes_ = 1;         ///< the block size, full lengths counted
  size_t cut_entries_ = 0;         ///< entries kept cut
  mutable size_t work_spent_ = 0;  ///< bytes rewritten by expansions since Clear
};

/// Rebuilds env: the process environment as it is, then the MRV entries, the COMMON lines and
/// the set lines through PutEnvEntry, each in the order given. Returns the block size.
size_t ComposeEnvironment(ComposedEnvironment& env, const std::vector<std::string>& process_env,
                          const std::vector<std::string>& mrv_entries,
                          const std::vector<std::string>& common_lines,
                          const std::vector<std::string>& set_lines);

}  // namespace mrv
