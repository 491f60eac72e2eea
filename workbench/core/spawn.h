#pragma once
// Starting a program: the program lookup and the one start routine shared by the
// workbench's launch helper and the process driver. POSIX only, no Qt.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace mrv {

/// The program a command's first word names, or the errno of the failed lookup.
struct ProgramLookup {
  std::string path;  ///< the file to execute; empty on failure
  int error = 0;     ///< 0, ENOENT (found nowhere) or EACCES (found, not executable)
};

/// Finds the program `name` as a command line without a separate program name does: a name
/// with "/" is taken as it is (relative to `folder`); a name without "/" is looked for in
/// `folder` first, then in every folder of `path_list` (PATH form; empty entries and relative
/// entries are taken relative to `folder`). Only executable regular files count.
ProgramLookup FindProgram(const std::string& name, const std::string& folder,
                          const char* path_list);

/// What the started program gets. Every descriptor of the caller other than the three standard
/// ones and `keep_fds` is closed in the program; signal dispositions are the defaults and the
/// signal mask is the one this process started with.
struct SpawnRequest {
  std::string program;            ///< path to execute (see FindProgram)
  std::vector<std::string> argv;  ///< argv[0] first
  /// None: the caller's environment. Given: exactly these NAME=VALUE entries, in this order.
  std::optional<std::vector<std::string>> environment;
  std::string work_folder;  ///< empty: the caller's current folder
  int stdin_fd = -1;        ///< -1: inherited
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::vector<int> keep_fds;  ///< passed at the same numbers (each 3 or above)
  /// Set: the program is not a child of the caller (it is reparented at once), so nobody has
  /// to reap it; the result's pid is then 0.
  bool detached = false;
  /// Set: the program leads a process group of its own (its id is the program's pid), so the
  /// whole tree it starts can be signalled at once.
  bool new_process_group = false;
  /// With new_process_group: a descriptor of the caller's controlling terminal whose
  /// foreground group the new group becomes before the program runs (-1: none).
  int foreground_tty = -1;
};

struct SpawnResult {
  pid_t pid = -1;  ///< the child, 0 when detached, -1 on failure
  int error = 0;   ///< errno of the failure (folder change, exec, fork)
};

/// Starts the program and returns once it has been executed or has failed to execute. A file
/// that is executable but no binary and has no "#!" line runs under /bin/sh, as execvp does.
SpawnResult Spawn(const SpawnRequest& request);

/// The exit code a wait status stands for: the exit status, or 128 plus the signal number.
int ExitCodeFromStatus(int status);

/// Waits for the child `pid` (never any other) and returns its exit code, or -1 when it
/// cannot be waited for.
int WaitForChild(pid_t pid);

/// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so that no file the
/// program opens later takes a standard descriptor's number. Call first thing in main.
void OpenClosedStandardDescriptors();

/// Parses an environment block "NAME=VALUE\0NAME=VALUE\0...\0" (an empty entry ends it, and so
/// does the end of the text) into its entries, in order.
std::vector<std::string> SplitEnvironmentBlock(const std::string& block);

}  // namespace mrv
