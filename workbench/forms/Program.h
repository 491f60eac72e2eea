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

/// Runs the workbench with its command line; returns the process exit code. A second start
/// hands over to the running instance and returns 0 without creating a window.
int RunProgram(int argc, char** argv, const ProgramOptions& options = {});
