#pragma once
// The handler boundary: an error thrown inside an event handler is shown by the general error
// report and the program goes on; Qt never sees an exception unwind through its event loop.

#include <QApplication>
#include <QObject>
#include <functional>

namespace mrv {

/// Runs fn; an MrvError (or any other std::exception) it throws is shown by ShowErrorReport.
/// Returns false when fn threw.
bool RunHandler(const std::function<void()>& fn);

/// Connects signal of sender to fn run through RunHandler; the signal's arguments are dropped.
template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, QObject* context, Fn fn) {
  return QObject::connect(sender, signal, context, [fn]() { RunHandler(fn); });
}

/// The application object: its notify is the last boundary for handlers that were not
/// connected through ConnectHandler (event overrides), so nothing unwinds into Qt.
class MorvaneApplication : public QApplication {
 public:
  MorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace mrv
