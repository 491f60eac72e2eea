#pragma once
// For the in-process end-to-end tests: an X server of the test's own and waiting with the Qt
// event loop turning.

#include <string>

namespace mrv::e2e {

/// Runs command through the shell; gives its standard output without the line ends at its end.
std::string Shell(const std::string& command);

/// True when the program name is found along PATH.
bool OnPath(const char* name);
/// Starts Xvfb on a display it picks itself and sets DISPLAY to it; false when it cannot start.
bool StartXvfb();
/// Ends the X server that StartXvfb started, if any.
void StopXvfb();
/// Processes Qt events for ms milliseconds.
void ProcessEventsFor(int ms);

}  // namespace mrv::e2e
