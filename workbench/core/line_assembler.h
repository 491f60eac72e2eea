#pragma once
// The line assembler of the execution log: turns the relayed byte stream of the process driver
// (line ends arrive as 13, carriage returns never) into log lines of at most 80 bytes, each
// ending in CR LF, never splitting a multibyte character of the code page.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/codepage.h"

namespace mrv {

/// Longest text of one log line, in bytes.
inline constexpr int kLogLineMax = 80;

/// Assembles bytes into lines. Completed lines collect in a batch that goes to the sink in one
/// call at the end of each Feed (or at Deliver), so the log view pays once per batch, not once
/// per line.
class LineAssembler {
 public:
  /// sink receives one or more complete lines, each with its CR LF.
  explicit LineAssembler(std::function<void(std::string_view)> sink,
                         const CodePage& cp = CodePage::Current());

  /// Feeds every byte of a read to AppendOutputChar, then delivers the completed lines.
  void Feed(std::string_view bytes);
  /// One step: a lead byte waits for the rest of its character (CP932: the next byte whatever
  /// it is; UTF-8: continuation bytes only, a character cut short is kept as it came); 13 ends
  /// the line; 8 drops the last byte of the line; 0, 10 and 26 are ignored; the line is
  /// flushed when it reaches 80 bytes, and before a character that would not fit.
  void AppendOutputChar(unsigned char byte);
  /// Adds the assembled line with CR LF to the batch and empties the line.
  void FlushLogLine();
  /// Hands the batch, if any, to the sink.
  void Deliver();
  /// Forgets the line being assembled, a waiting lead byte and an undelivered batch: the
  /// assembler part of clearing the log.
  void Reset();

  int LogLineLen() const { return log_line_len_; }
  /// The waiting lead byte, 0 when none waits.
  unsigned char LogLeadByte() const { return pending_len_ ? pending_[0] : 0; }
  /// The line being assembled (without line end).
  std::string_view Line() const { return {log_line_buf_.data(), size_t(log_line_len_)}; }

 private:
  void StoreChar(const unsigned char* bytes, int n);
  void StorePending();

  std::function<void(std::string_view)> sink_;
  const CodePage* cp_;
  std::array<char, kLogLineMax + 3> log_line_buf_{};  ///< text, then room for CR LF NUL
  int log_line_len_ = 0;
  std::array<unsigned char, 4> pending_{};  ///< the bytes of a character still incomplete
  int pending_len_ = 0;
  int pending_need_ = 0;  ///< length of that character
  std::string batch_;
  std::array<bool, 256> plain_{};  ///< bytes that are a character of their own, not a control
};

}  // namespace mrv
