#pragma once
// The program block of the workbench: the single-instance guard, the four windows created in
// order, the message loop, the release of the guard.

#include <string>

/// What the program block takes from the outside world; empty fields mean the real ones.
struct ProgramOptions {
  std::string program_path;     ///< the executable's full path
  std::string instance_folder;  ///< folder of the instance lock and channel
  std::string registry_file;    ///< the registry store file
};

class TMainForm;
namespace mrv {
struct InstanceMessage;
}  // namespace mrv

/// What the running instance does with a message from a second start: the bring-to-front
/// request restores a minimised main window, shows, raises and activates it; anything else
/// goes to the main window's WMCopyData (an open request runs RunAssociatedMakeFile).
void HandleInstanceMessage(TMainForm& main_form, const mrv::InstanceMessage& message);

/// The text that tells the user the program runs without the single-instance guard; detail
/// names the folder that could not be used, when there was one.
std::string UnguardedMessage(const std::string& detail);

/// Runs the workbench with its command line; returns the process exit code. A second start
/// hands over to the running instance and returns 0 without creating a window (1 when a
/// request got no reply, said on standard error).
int RunProgram(int argc, char** argv, const ProgramOptions& options = {});
