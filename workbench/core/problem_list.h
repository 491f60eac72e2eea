#pragma once
// The problems of a build: the diagnostic lines of the execution log (the lines it colours by
// kind), indexed as the log grows, and what one of them says (file, line, column, message),
// read when it is shown. An output line that the 80-byte assembly cut is one problem.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/exec_log_buffer.h"
#include "core/log_line_kind.h"

namespace mrv {

/// What one diagnostic line says. file is empty and line_no 0 when no reader found a place.
struct ProblemInfo {
  LineKind kind = LineKind::kPlain;
  std::string file;
  int32_t line_no = 0;
  int32_t column = 0;  ///< 0 when the line gives none
  std::string message;
  bool operator==(const ProblemInfo&) const = default;
};

/// Reads an output line (plain text, cut pieces re-joined): the kind by ClassifyLogLine, the
/// place by ParseLogLine and ExtraDiagnosticPlaces (the first reading whose file has no blank,
/// else the first), the column right after the line number (":C", ",C" or ".C"), and the
/// message: the text after the place when the line starts with it, without a leading kind word
/// ("error:", "fatal error:", "warning:", "note:" and the Japanese forms); otherwise the line.
ProblemInfo ReadProblem(std::string_view line, const CodePage& cp = CodePage::Current());

/// False only for a line that cannot name a place: one without a digit (a line number), or
/// without a ":" or "(" before or around it and without the word "line" (Python's and Perl's
/// forms). Lets the index skip most plain build output before classifying it.
bool MayNameProblem(std::string_view line);

/// The kinds a filter shows, as bits.
enum ProblemKindBits : unsigned {
  kShowErrors = 1,
  kShowWarnings = 2,
  kShowNotes = 4,
  kShowAllKinds = 7,
};
/// The bit of a diagnostic kind (0 for kPlain).
unsigned ProblemKindBit(LineKind kind);

/// The diagnostics of one log, fed its complete lines in order, and the rows of those whose
/// kind the filter shows. Entries name the first buffer line of their output line.
class ProblemList {
 public:
  struct Entry {
    size_t line = 0;
    LineKind kind = LineKind::kPlain;
  };

  /// Forgets every entry (the log was emptied or replaced); the filter stays.
  void Reset();
  /// Reads buffer lines [first, end) of log, complete and not read before. The pieces of a cut
  /// output line are read as one line once its last piece has come; until then they wait.
  /// Returns the number of rows added (at the end of the shown rows).
  size_t Add(const ExecLogBuffer& log, size_t first, size_t end);

  size_t EntryCount() const { return entries_.size(); }
  Entry EntryAt(size_t i) const;
  /// Entries of a kind so far.
  size_t Count(LineKind kind) const { return counts_[static_cast<size_t>(kind)]; }

  /// Shows the kinds of mask (ProblemKindBits); the rows are rebuilt.
  void SetKinds(unsigned mask);
  unsigned Kinds() const { return kinds_; }
  size_t RowCount() const { return rows_.size(); }
  /// The entry shown in a row.
  Entry RowEntry(size_t row) const { return EntryAt(rows_[row]); }
  /// The row that shows the entry of buffer line `line` (its output line's first), if shown.
  std::optional<size_t> RowOfLine(size_t line) const;

  /// The next (forward) or previous row for next / previous diagnostic. From `current` when
  /// given; else from the output line that starts at buffer line `caret_line` (the rows after
  /// or before it); else the first or the last row. Past either end it wraps around and sets
  /// *wrapped. None when no row is shown.
  std::optional<size_t> Step(std::optional<size_t> current, std::optional<size_t> caret_line,
                             bool forward, bool* wrapped) const;

 private:
  std::vector<uint64_t> entries_;  ///< line << 2 | kind, in line order
  std::vector<uint32_t> rows_;     ///< indexes into entries_ of the kinds shown
  size_t counts_[4] = {};
  unsigned kinds_ = kShowErrors | kShowWarnings;
  /// The log classifies at most this much of a long output line; so does the list.
  static constexpr size_t kClassifiedBytes = 4096;
  OutputLineJoiner joiner_{kClassifiedBytes};  ///< a cut output line still going on
};

}  // namespace mrv
