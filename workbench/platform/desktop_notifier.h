#pragma once
// Desktop notifications: a notice the desktop shows apart from our window, e.g. when a long
// build ends while the user works elsewhere.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mrv {

/// One notice. Texts are UTF-8.
struct DesktopNotice {
  std::string summary;
  std::string body;
  bool failed = false;  ///< the build failed: the notice may stand out
};

/// Abstract so tests can record the notices instead of reaching a desktop.
class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;

  /// Hands the notice to the desktop's notification service without waiting for it. No
  /// service, or no session to find one in, is not an error: nothing is shown and nothing
  /// reported to the user. done, when given, learns later (on the user-interface thread)
  /// whether the service took the notice.
  virtual void Notify(const DesktopNotice& notice, std::function<void(bool taken)> done = {}) = 0;

  /// The notifier in use (the desktop's unless a test installed another).
  static DesktopNotifier& Current();
  /// Installs a notifier (not owned); nullptr restores the default.
  static void SetCurrent(DesktopNotifier* notifier);
};

/// The freedesktop notification service (org.freedesktop.Notifications) on the D-Bus at
/// bus_address; an empty address is the session bus of the user's desktop.
std::unique_ptr<DesktopNotifier> MakeDBusNotifier(const std::string& bus_address = {});

/// For tests: records every notice and reports it taken. Installs itself while alive.
class RecordingDesktopNotifier : public DesktopNotifier {
 public:
  RecordingDesktopNotifier();
  ~RecordingDesktopNotifier() override;

  void Notify(const DesktopNotice& notice, std::function<void(bool taken)> done = {}) override;

  std::vector<DesktopNotice> notices;

 private:
  DesktopNotifier* previous_;
};

}  // namespace mrv
