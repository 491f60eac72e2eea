// The desktop services on a Linux desktop: xdg-open, the Qt bell, Qt's live modifier query.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include <QApplication>
#include <QGuiApplication>

#include "core/spawn.h"
#include "platform/desktop_services.h"

namespace mrv {

namespace {

class LinuxDesktopServices : public DesktopServices {
 public:
  bool ShellOpen(const std::string& path) override {
    // PATH is searched again on every call, so a changed PATH takes effect at once.
    ProgramLookup opener = FindProgram("xdg-open", "/", std::getenv("PATH"));
    if (opener.path.empty()) return false;
    SpawnRequest req;
    req.program = opener.path;
    req.argv = {"xdg-open", path};
    req.detached = true;
    // Reading from the null device, the opener cannot take input meant for the workbench. The
    // descriptor is closed here once Spawn has returned.
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    req.stdin_fd = null_fd;
    SpawnResult r = Spawn(req);
    if (null_fd >= 0) ::close(null_fd);
    return r.pid >= 0;
  }

  void Beep() override { QApplication::beep(); }

  bool CtrlAndAltHeld() override {
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    // Each key is tested by itself, because a single mask of both flags would be non-zero with
    // only one of them held.
    return (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
  }
};

}  // namespace

DesktopServices* DefaultDesktopServices() {
  static LinuxDesktopServices services;
  return &services;
}

}  // namespace mrv
