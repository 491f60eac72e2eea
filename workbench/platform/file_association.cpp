/*
 * Supplies what the file association needs around it: the XDG folders read from the environment, a
 * blocking runner for helper programs, and a fake that keeps the association in memory. The fake
 * logs each call before acting on it, so even a refused Set shows up in calls.
 */
#include "platform/file_association.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "core/codepage.h"
#include "core/mrv_error.h"
#include "core/spawn.h"

namespace mrv {

namespace {

// A folder variable that is unset, empty or relative counts as unset, as the desktop takes it.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? std::string(v) : fallback;
}

}  // namespace

XdgFolders XdgFolders::FromEnvironment() {
  const std::string home = EnvOr("HOME", "");
  XdgFolders folders;
  folders.data_home = EnvOr("XDG_DATA_HOME", home + "/.local/share");
  folders.config_home = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  const char* listed = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = listed ? listed : "";
  // Splits at the colons and keeps absolute folders only: "/a::b:/c" gives /a and /c. The last
  // piece has no colon after it and ends the loop.
  for (size_t start = 0; start <= dirs.size();) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
    if (!dir.empty() && dir[0] == '/') folders.data_dirs.push_back(dir);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // Applies when the variable is unset and also when none of its pieces was absolute.
  if (folders.data_dirs.empty()) folders.data_dirs = {"/usr/local/share", "/usr/share"};
  return folders;
}

int RunTool(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  ProgramLookup found = FindProgram(argv[0], "/", std::getenv("PATH"));
  if (found.path.empty()) return -1;
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  SpawnRequest request;
  request.program = found.path;
  request.argv = argv;
  // All three streams share one descriptor, opened for reading and writing, so the tool's output
  // does not reach the workbench's own streams.
  request.stdin_fd = request.stdout_fd = request.stderr_fd = null_fd;
  SpawnResult started = Spawn(request);
  if (null_fd >= 0) ::close(null_fd);
  // The caller is blocked until the tool ends.
  return started.pid > 0 ? WaitForChild(started.pid) : -1;
}

std::string RecordingFileAssociation::AssociatedCommand() {
  calls.push_back("status");
  return command;
}

void RecordingFileAssociation::Set(const std::string& program_path) {
  calls.push_back("set " + program_path);
  // Throws before command is assigned, so the earlier association stays.
  if (fail_set) throw MrvError(CodePage::Current().FromUtf8("'' の設定に失敗しました"));
  command = "\"" + program_path + "\" %f";
}

void RecordingFileAssociation::Clear() {
  calls.push_back("clear");
  command.clear();
}

void RecordingFileAssociation::NotifyChange() { calls.push_back("notify"); }

}  // namespace mrv
