#pragma once
// LaunchProcess: the one routine through which the workbench starts another program.

#include <cstdint>
#include <optional>
#include <string>

namespace mrv {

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
void LaunchProcess(const std::string& command_line, const std::string& work_folder,
                   const std::optional<std::string>& environment_block, uint32_t& exit_code,
                   bool wait, const std::optional<std::string>& title, int pass_fd = -1,
                   bool in_terminal = false);

/// The text that stands for errno `error` in the failure box: strerror's text in the code page
/// with trailing blanks, line breaks and periods removed.
std::string SysErrorMessage(int error);

}  // namespace mrv
