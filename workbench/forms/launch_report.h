#pragma once
// What the launchers of the main window tell the user when a program of the settings cannot
// start or ends at once: the launcher, the program and the reason.

#include <functional>
#include <string>
#include <string_view>

namespace mrv {

/// True when the program that command names can be started from folder, or when the launch is
/// left to report it (an empty program, a missing folder). Otherwise shows a box captioned
/// "CreateProcess異常 (errno)" whose text names what (code-page bytes, "ファイラ"), the program
/// and the reason, and returns false.
bool ProgramCanStart(std::string_view what, const std::string& command, const std::string& folder);

/// For LaunchProcess's ended_early: tells the user in an error box, captioned with the
/// application's title, that the program of command ended at once with its exit code.
std::function<void(int)> TellEarlyEnd(std::string what, const std::string& command);

}  // namespace mrv
