/*
 * Passes each beep to the most recently created live recorder, or rings the desktop bell, whatever
 * the type, without one.
 */
#include "platform/message_beep.h"

#include <QApplication>

namespace mrv {

namespace {
BeepRecorder* g_recorder = nullptr;
}  // namespace

void MessageBeep(uint32_t type) {
  if (g_recorder) {
    g_recorder->types_.push_back(type);
    return;
  }
  QApplication::beep();
}

BeepRecorder::BeepRecorder() : previous_(g_recorder) { g_recorder = this; }

BeepRecorder::~BeepRecorder() { g_recorder = previous_; }

}  // namespace mrv
