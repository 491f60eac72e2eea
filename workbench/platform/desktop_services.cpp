/*
 * Keeps one process-wide pointer to the installed service and falls back to the Linux default
 * while it is null; recording services save and restore that pointer, so nested ones must end in
 * reverse order.
 */
#include "platform/desktop_services.h"

namespace mrv {

namespace {
DesktopServices* g_current = nullptr;
}  // namespace

DesktopServices* DefaultDesktopServices();  // desktop_services_linux.cpp

DesktopServices& DesktopServices::Current() {
  return g_current ? *g_current : *DefaultDesktopServices();
}

void DesktopServices::SetCurrent(DesktopServices* services) { g_current = services; }

// previous_ has to be read before SetCurrent overwrites g_current.
RecordingDesktopServices::RecordingDesktopServices() : previous_(g_current) { SetCurrent(this); }

RecordingDesktopServices::~RecordingDesktopServices() { SetCurrent(previous_); }

bool RecordingDesktopServices::ShellOpen(const std::string& path) {
  opened.push_back(path);
  return open_succeeds;
}

}  // namespace mrv
