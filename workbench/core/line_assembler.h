#pragma once
// The line assembler of the execution log: turns the relayed byte stream of the process driver
// (line ends arrive as 13, carriage returns never) into log lines of at most 80 bytes, each
// ending in CR LF, never splitting a multibyte character of the code page. Terminal control
// sequences are taken out before a line is measured; their colours go with the lines as
// styled runs.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codepage.h"
#include "core/control_sequences.h"
#include "core/exec_log_buffer.h"

namespace mrv {

/// Longest text of one log line, in bytes.
inline constexpr int kLogLineMax = 80;

/// Assembles bytes into lines. Completed lines collect in a batch that goes to the sink in one
/// call at the end of each Feed (or at Deliver), so the log view pays once per batch, not once
/// per line.
class LineAssembler : private ControlSequenceFilter::Sink {
 public:
  /// sink receives one or more complete lines, each with its CR LF, with their styled runs and
  /// the lines that the 80-byte limit cut.
  explicit LineAssembler(std::function<void(const LogBatch&)> sink,
                         const CodePage& cp = CodePage::Current());

  /// Feeds every byte of a read to AppendOutputChar, then delivers the completed lines.
  void Feed(std::string_view bytes);
  /// One step: the byte goes through the control-sequence filter (a sequence, also one split
  /// across reads, never reaches the line; SGR sequences set the style of what follows). Of
  /// the plain bytes, a lead byte waits for the rest of its character (CP932: the next byte
  /// whatever it is; UTF-8: continuation bytes only, a character cut short is kept as it
  /// came); 13 ends the line; 8 drops the last byte of the line; 0, 10 and 26 are ignored; the
  /// line is flushed when it reaches 80 bytes, and before a character that would not fit, and
  /// then marked as cut.
  void AppendOutputChar(unsigned char byte);
  /// Adds the assembled line with CR LF to the batch and empties the line.
  void FlushLogLine() { Flush(false); }
  /// Hands the batch, if any, to the sink.
  void Deliver();
  /// Forgets the line being assembled, a waiting lead byte, an unfinished control sequence,
  /// the style and an undelivered batch: the assembler part of clearing the log.
  void Reset();

  int LogLineLen() const { return log_line_len_; }
  /// The waiting lead byte, 0 when none waits.
  unsigned char LogLeadByte() const { return pending_len_ ? pending_[0] : 0; }
  /// The line being assembled (without line end).
  std::string_view Line() const { return {log_line_buf_.data(), size_t(log_line_len_)}; }

 private:
  void OnText(std::string_view text) override;
  void OnStyle(const TextStyle& style) override;
  /// One step of the assembly on a plain byte.
  void Assemble(unsigned char byte);
  /// Ends the line; cut when the 80-byte limit ended it rather than a line end.
  void Flush(bool cut);
  void StoreChar(const unsigned char* bytes, int n);
  void StorePending();

  std::function<void(const LogBatch&)> sink_;
  const CodePage* cp_;
  std::array<char, kLogLineMax + 3> log_line_buf_{};  ///< text, then room for CR LF NUL
  int log_line_len_ = 0;
  std::array<unsigned char, 4> pending_{};  ///< the bytes of a character still incomplete
  int pending_len_ = 0;
  int pending_need_ = 0;  ///< length of that character
  std::string batch_;
  std::vector<StyleRun> batch_styles_;
  std::vector<size_t> batch_cuts_;
  std::array<bool, 256> plain_{};  ///< bytes that are a character of their own, not a control
  ControlSequenceFilter filter_;
  /// Where the style changes in the line being assembled: (column, style), ascending, the
  /// first at column 0; the last is the style of what comes next.
  std::vector<std::pair<int, TextStyle>> line_styles_{{0, TextStyle()}};
};

}  // namespace mrv
