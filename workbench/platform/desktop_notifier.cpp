/*
 * Keeps one process-wide pointer to the notifier in use and falls back to a D-Bus notifier, built
 * on first need, while that pointer is null.
 */
#include "platform/desktop_notifier.h"

namespace mrv {

namespace {
DesktopNotifier* g_current = nullptr;
}  // namespace

DesktopNotifier& DesktopNotifier::Current() {
  if (g_current) return *g_current;
  // The user's session bus, looked up at the first notice.
  static const std::unique_ptr<DesktopNotifier> desktop = MakeDBusNotifier();
  return *desktop;
}

void DesktopNotifier::SetCurrent(DesktopNotifier* notifier) { g_current = notifier; }

// The replaced notifier is saved before SetCurrent overwrites g_current, so nested recorders must
// be destroyed in reverse order.
RecordingDesktopNotifier::RecordingDesktopNotifier() : previous_(g_current) { SetCurrent(this); }

RecordingDesktopNotifier::~RecordingDesktopNotifier() { SetCurrent(previous_); }

void RecordingDesktopNotifier::Notify(const DesktopNotice& notice,
                                      std::function<void(bool taken)> done) {
  notices.push_back(notice);
  if (done) done(true);
}

}  // namespace mrv
