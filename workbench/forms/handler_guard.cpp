/*
 * Turns exceptions that leave a handler into an error report and a false result, and puts Qt's
 * event delivery behind the same wrapper.
 */
#include "forms/handler_guard.h"

#include <exception>

#include "core/mrv_error.h"
#include "platform/dialog_service.h"

namespace mrv {

bool RunHandler(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const MrvError& e) {
    ShowErrorReport(e.what());
  } catch (const std::exception& e) {
    ShowErrorReport(e.what());
  }
  return false;
}

bool MorvaneApplication::notify(QObject* receiver, QEvent* event) {
  // Stays false if delivery throws, as the assignment is then never reached.
  bool handled = false;
  RunHandler([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace mrv
