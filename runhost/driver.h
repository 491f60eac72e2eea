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
  /// True once a write to the output file has failed; the file then gets nothing more.
  bool file_failed() const { return file_failed_; }

 private:
  int file_fd_;
  bool file_failed_ = false;
  int relay_fd_;
  bool console_echo_off_ = false;
};

/// Seconds between the SIGTERM that a stop sends to the command's process group and the
/// SIGKILL to whatever is left of it.
constexpr unsigned kStopGraceSeconds = 3;

/// Runs command (split by SplitCommandLine; the program is looked for in the current folder,
/// then along PATH) in a process group of its own, with standard output and standard error on
/// one pipe and the driver's standard input (in the foreground of the driver's terminal, if
/// the driver was); relays every read of at most 250 bytes until every holder of the pipe has
/// closed it; returns the child's exit code (128 plus the signal for a signal death) or -1.
/// A stop (SIGTERM, SIGINT or SIGHUP to the driver) sends SIGTERM to the group and SIGKILL
/// kStopGraceSeconds later, or once the child has ended, to whatever is left; a further stop
/// sends SIGKILL to the group and to every process still holding the pipe. The relay goes on
/// until the pipe is closed.
int runCaptured(Relay& relay, const std::string& command);

/// SIGKILL to every process other than this one that holds the pipe of pipe_fd open.
void KillPipeHolders(int pipe_fd);

/// The whole driver; the result is its exit code (-2: no command, or the output file cannot
/// be opened, and nothing was written; -1 also when a write to the output file failed). The
/// death of the driver's parent stops the run as SIGTERM does.
int RunDriver(int argc, const char* const* argv);

}  // namespace mrv
