#pragma once
// The process driver: runs one command with its standard output and standard error on one
// pipe and relays every byte of that output, as it arrives, to the console, an output file and
// the workbench's relay descriptor.

#include <optional>
#include <string>
#include <string_view>

namespace mrv {

/// The bits of the flag argument; other bits are ignored.
enum DriverFlags : long {
  kRelayToWindow = 1,  ///< argument 3 is the relay descriptor, else the output file name
  kNoBanner = 2,
  kNoCommandEcho = 4,
  kNoExitLine = 8,
};

/// A number read as atol reads it: leading white space, an optional sign, then the leading
/// digits; no digits gives 0. Values beyond the range of long saturate.
long ReadNumber(std::string_view text);

/// The driver's command line: command [flags [target]]; arguments after the third are ignored.
struct DriverArgs {
  bool has_command = false;
  std::string command;
  long flags = 0;
  int relay_fd = -1;                       ///< with kRelayToWindow and a target in 1..INT_MAX
  std::optional<std::string> output_file;  ///< without kRelayToWindow, the target as given
};
DriverArgs ReadDriverArgs(int argc, const char* const* argv);

/// True when fd is the null device: the driver was started hidden.
bool IsNullDevice(int fd);

/// The sinks every relayed text goes to, set up before anything is written.
class Relay {
 public:
  /// -1 means no such sink. The relay descriptor is made close-on-exec here; one that is not
  /// open counts as none.
  Relay(int file_fd, int relay_fd);

  /// Every byte of text to every sink: the console unchanged (unless console echo is off), the
  /// file without carriage returns, the relay descriptor without carriage returns and with
  /// each line feed sent as 13. A full relay pipe makes this wait; a relay reader that is gone
  /// ends the relay, and everything else goes on.
  void relayText(std::string_view text);

  void SetConsoleEchoOff() { console_echo_off_ = true; }

 private:
  int file_fd_;
  int relay_fd_;
  bool console_echo_off_ = false;
};

/// Runs command (split by SplitCommandLine; the program is looked for in the current folder,
/// then along PATH) with standard output and standard error on one pipe and the driver's
/// standard input; relays every read of at most 250 bytes until every holder of the pipe has
/// closed it; returns the child's exit code (128 plus the signal for a signal death) or -1.
int runCaptured(Relay& relay, const std::string& command);

/// The whole driver; the result is its exit code (-2: no command, or the output file cannot
/// be opened, and nothing was written).
int RunDriver(int argc, const char* const* argv);

}  // namespace mrv
