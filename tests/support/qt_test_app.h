#pragma once
// For Qt test binaries: the one application object of the binary.

#include <QApplication>

namespace mrv::test {

/// Creates the QApplication of the test binary once (offscreen under CTest).
inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "morvane_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

}  // namespace mrv::test
