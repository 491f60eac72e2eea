#pragma once
// LaunchProcess: the one routine through which the workbench starts another program.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mrv {

struct WaitedProgram;

/// Ties one waited LaunchProcess to its caller, who may stop the program while the call waits.
/// A watched program is also stopped when the application quits during the wait, and its
/// output descriptor is then kept drained until it ends (at most about 4.5 s after the quit
/// began). Lives for the LaunchProcess call it is given to.
class LaunchWatch {
 public:
  LaunchWatch() = default;
  LaunchWatch(const LaunchWatch&) = delete;
  LaunchWatch& operator=(const LaunchWatch&) = delete;

  /// Read by `drain` whenever it is readable while the event loop no longer runs (quitting);
  /// -1: none.
  int drain_fd = -1;
  std::function<void()> drain;

  /// True while LaunchProcess waits for the program.
  bool running() const { return program_ != nullptr; }
  /// SIGTERM to the program (in a terminal, to the program the terminal runs, as soon as it
  /// has reported itself); each call sends one more. False when nothing is waited for.
  bool Stop();

 private:
  friend struct WaitedProgram;
  WaitedProgram* program_ = nullptr;
};

/// True once the application has begun to quit while a launch waited: event loops no longer
/// run, so callers skip what would start or show something new.
bool ApplicationQuitting();

/// Starts command_line (split by SplitCommandLine; its first word names the program, looked
/// for in work_folder first, then along PATH) in work_folder.
///
/// - A work_folder that is not an existing folder shows "作業フォルダが不正です-->" + folder
///   and starts nothing. A failed start shows a box with the error's text, captioned
///   "CreateProcess異常 (errno)". Either way exit_code stays 0 and nothing else is reported.
/// - environment_block: none, the program inherits the workbench's environment; given, it gets
///   exactly these entries, in the block's form "NAME=VALUE\0NAME=VALUE\0...\0" (the last
///   entry's NUL followed by one more NUL, as MakeEnvironmentBlock builds it).
/// - wait clear: returns once the program runs; exit_code 0; nothing is left to reap. wait
///   set: dispatches pending events, then runs a nested event loop (the window stays responsive,
///   handlers may call LaunchProcess again) until the program has ended; exit_code is its exit
///   status, or 128 plus the signal that ended it.
/// - title none: standard input, output and error are the null device. title given: they are
///   inherited; with in_terminal also set, the program runs inside a terminal emulator
///   ($TERMINAL, x-terminal-emulator, xterm: the first on PATH, called with -T title -e) whose
///   window bears title, and a waited run still reports the program's own exit code. Callers
///   set in_terminal for console programs that the user should see (the driver when its
///   console is to be shown); graphical programs get their own windows without it.
/// - pass_fd (3 or above): the one descriptor of the workbench passed on, at the same number.
///   Every other descriptor except 0, 1 and 2 is closed in the program. Signal dispositions
///   are the defaults and the signal mask is the workbench's mask at start-up.
/// - A waited program in a terminal that never runs (the terminal cannot open its window)
///   is a failed start, shown as one ("CreateProcess異常 (6)", ENXIO).
/// - Once the application quits, a wait ends at once, unless a watch was given: that program
///   is stopped (again after 3.5 s) and waited for at most 4.3 s after the quit began.
/// - ended_early (only without wait): called on the user-interface thread with the program's
///   exit code when it ends with a code other than 0 within kEarlyEndWindow of its start (it
///   did not come up: a file manager with nothing to open a folder with). The program is then
///   a child of the workbench until it ends, and is reaped when it does.
/// - hold_terminal (with in_terminal, without wait): the terminal stays open after the program
///   when it ended with a code other than 0 or within kTerminalHoldMs, saying so, until a key
///   is pressed, so what it printed can be read (TerminalHoldPrefix).
void LaunchProcess(const std::string& command_line, const std::string& work_folder,
                   const std::optional<std::string>& environment_block, uint32_t& exit_code,
                   bool wait, const std::optional<std::string>& title, int pass_fd = -1,
                   bool in_terminal = false, LaunchWatch* watch = nullptr,
                   std::function<void(int)> ended_early = {}, bool hold_terminal = false);

/// A program in a terminal that ends sooner than this is held there, as one that failed is.
inline constexpr int kTerminalHoldMs = 1000;

/// The arguments put before a program in the terminal to hold it (a shell that runs the
/// program given after them and then, when it failed or ended at once, names its exit code in
/// the terminal's UTF-8 and waits for a key); the program's exit code is its own.
std::vector<std::string> TerminalHoldPrefix();

/// How long after its start a program's failing end counts as a failure to come up.
inline constexpr int kEarlyEndWindowMs = 3000;

/// The text that stands for errno `error` in the failure box: strerror's text in the code page
/// with trailing blanks, line breaks and periods removed.
std::string SysErrorMessage(int error);

}  // namespace mrv
