/*
 * Gives the end-to-end tests a display of their own by running Xvfb, and optionally openbox, as
 * child processes, and keeps the Qt event loop turning while a test waits. StartXvfb puts the
 * chosen display into the environment, so it has to come before the QApplication is built and
 * before StartOpenbox, whose child inherits it. The two process ids are shared between each start
 * function and its stop function, which ends the child and reaps it.
 */
#include "tests/e2e/xvfb_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace mrv::e2e {

namespace {
// -1 means nothing was started; the stop functions test for a positive id first, since kill(-1)
// would signal every process the user may signal.
pid_t xvfb_pid = -1;
pid_t openbox_pid = -1;
}  // namespace

bool OnPath(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Starts Xvfb on a display it picks itself (-displayfd), so parallel runs never collide; with
// -noreset, so a client connecting as the last one leaves is never refused.
bool StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char a0[] = "Xvfb", a1[] = "-displayfd", a2[] = "3", a3[] = "-screen", a4[] = "0",
       a5[] = "1280x1024x24", a6[] = "-nolisten", a7[] = "tcp", a8[] = "-noreset";
  char* argv[] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, nullptr};
  int rc = posix_spawnp(&xvfb_pid, "Xvfb", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Without closing the parent's write end, the read below would never see end of file if Xvfb
  // exits before naming a display.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string display;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
  close(fds[0]);
  if (display.empty()) return false;
  // Xvfb writes only the number, so "99" becomes ":99".
  setenv("DISPLAY", (":" + display).c_str(), 1);
  return true;
}

void StopXvfb() {
  if (xvfb_pid > 0) {
    kill(xvfb_pid, SIGTERM);
    waitpid(xvfb_pid, nullptr, 0);
  }
}

void ProcessEventsFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents returns at once when nothing is pending; the pause keeps the loop from
    // spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  // Counts slices, not clock time: ms = 50 tests done() at 0, 20 and 40, then once more after the
  // third slice.
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    ProcessEventsFor(20);
  }
  return done();
}

bool StartOpenbox() {
  if (!OnPath("openbox") || !OnPath("xprop")) return false;
  char a0[] = "openbox", a1[] = "--sm-disable";
  char* argv[] = {a0, a1, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&openbox_pid, "openbox", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  for (int i = 0; i < 200; ++i) {
    // A window manager following EWMH sets this root property once it is running; up to 200 tries,
    // 50 ms apart, give it at least ten seconds.
    if (Shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
        std::string::npos)
      return true;
    usleep(50000);
  }
  return false;
}

void StopOpenbox() {
  if (openbox_pid <= 0) return;
  kill(openbox_pid, SIGTERM);
  waitpid(openbox_pid, nullptr, 0);
  openbox_pid = -1;
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace mrv::e2e
