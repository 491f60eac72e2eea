#pragma once
// For the in-process end-to-end tests: an X server of the test's own and waiting with the Qt
// event loop turning.

#include <functional>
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
/// Processes Qt events until done() holds or about ms milliseconds have passed; gives done().
bool WaitFor(const std::function<bool()>& done, int ms = 20000);
/// Starts openbox on the display (its output to /dev/null) and waits until it manages the
/// screen; false when it is missing or does not come.
bool StartOpenbox();
/// Ends the openbox that StartOpenbox started, if any.
void StopOpenbox();

}  // namespace mrv::e2e
