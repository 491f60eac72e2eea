#pragma once
// Small services of the desktop that the windows use: the shell's opener, the bell, and the
// state of the modifier keys at this moment.

#include <string>
#include <vector>

namespace mrv {

/// Abstract so tests can record what was asked instead of opening things and ringing bells.
class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  /// Opens a document or folder with the desktop's opener (xdg-open "path"), detached: returns
  /// at once and leaves nothing to reap. False when the opener cannot be started.
  virtual bool ShellOpen(const std::string& path) = 0;
  /// The desktop bell.
  virtual void Beep() = 0;
  /// True when both Ctrl and Alt are held down now.
  virtual bool CtrlAndAltHeld() = 0;

  /// The service in use (the desktop's unless a test installed another).
  static DesktopServices& Current();
  /// Installs a service (not owned); nullptr restores the default.
  static void SetCurrent(DesktopServices* services);
};

/// For tests: records every request and answers the key query from ctrl_alt_held. Installs
/// itself while alive.
class RecordingDesktopServices : public DesktopServices {
 public:
  RecordingDesktopServices();
  ~RecordingDesktopServices() override;

  bool ShellOpen(const std::string& path) override;
  void Beep() override { ++beeps; }
  bool CtrlAndAltHeld() override { return ctrl_alt_held; }

  std::vector<std::string> opened;  ///< every ShellOpen path, in order
  int beeps = 0;
  bool ctrl_alt_held = false;
  bool open_succeeds = true;  ///< what ShellOpen returns

 private:
  DesktopServices* previous_;
};

}  // namespace mrv
