#pragma once
// Find in the execution log: a text searched for in the output lines as the build wrote them,
// so a match may run across the cuts of the 80-byte assembly. The search runs over the buffer
// in slices, so a caller on the user-interface thread can spread a search of a large log over
// several event-loop turns; the matches shown are asked for only for the lines painted.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codepage.h"
#include "core/exec_log_buffer.h"

namespace mrv {

/// A range [first, second) of byte offsets into the log.
using LogRange = std::pair<size_t, size_t>;

/// Folds s in place for a case-blind comparison: ASCII letters, and the letters of the code
/// page that have a case (UTF-8: Latin-1, Latin Extended-A, Greek, Cyrillic and full-width
/// Latin; CP932: full-width Latin, Greek and Cyrillic) become lower case. The byte length and
/// the character starts stay as they are, and no byte inside a multibyte character changes
/// on its own (a CP932 trail byte may equal an ASCII letter).
void FoldCase(std::string& s, const CodePage& cp);

/// A find text prepared for the log: bytes of the code page, folded when the case is ignored.
class LogPattern {
 public:
  LogPattern(std::string_view text, bool match_case, const CodePage& cp = CodePage::Current());

  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }
  bool match_case() const { return match_case_; }
  const CodePage& code_page() const { return cp_; }
  /// Start positions of every occurrence in hay, overlapping ones included, in order; only
  /// positions at a character start count. hay is joined from pieces (lines of the log) that
  /// each begin at a character start, at the ascending positions starts (none: one piece); a
  /// character never runs on from one piece into the next.
  std::vector<size_t> FindIn(std::string_view hay, std::span<const size_t> starts = {}) const;

 private:
  std::string text_;
  bool match_case_;
  CodePage cp_;
};

/// Every occurrence of pattern that overlaps the bytes [begin, end) of log, found in the
/// output lines that the 80-byte assembly cut as well as in whole lines; appended to out in
/// order. An occurrence across a cut covers the line end between the two pieces. Looks only
/// at the bytes near [begin, end), so asking for each painted line is cheap.
void MatchesIn(const ExecLogBuffer& log, const LogPattern& pattern, size_t begin, size_t end,
               std::vector<LogRange>* out);

/// One search for the next or the previous occurrence from a position, wrapping around the
/// log once, run step by step. Lines appended while it runs are searched too; the owner ends
/// it when the log is emptied or replaced.
class LogSearch {
 public:
  enum class Direction { Forward, Backward };
  enum class State { Running, Found, NotFound };

  /// Forward finds the first occurrence that starts at from or later, then wraps to the
  /// start; Backward the last one that starts before from, then wraps to the end.
  LogSearch(const ExecLogBuffer& log, LogPattern pattern, Direction direction, size_t from);

  /// Searches on through about budget bytes of the log (at least one line) and returns the
  /// state reached.
  State Step(const ExecLogBuffer& log, size_t budget);
  State state() const { return state_; }
  /// The occurrence found (state Found).
  LogRange match() const { return match_; }
  /// True when the occurrence was found after wrapping around.
  bool wrapped() const { return pass_ == 1; }

 private:
  /// Searches the window of lines [a, b) of one output line (plus the bytes after it that an
  /// occurrence starting in it may need); returns the bytes looked at.
  size_t Window(const ExecLogBuffer& log, size_t a, size_t b);
  bool Accept(size_t begin) const {
    return (pass_ == 0) == (forward_ ? begin >= from_ : begin < from_);
  }

  LogPattern pattern_;
  bool forward_;
  size_t from_;
  size_t from_line_;
  int pass_ = 0;
  size_t line_;  ///< forward: the next window starts here; backward: the next one ends here
  State state_ = State::Running;
  LogRange match_{0, 0};
};

}  // namespace mrv
